// Bringing the driver to the browser's version from a loopback HTTPS download source signed by a
// throw-away CA: the release lookup, the console, the verified download and the unpacking.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "fakes/driver_source_fake.h"
#include "fakes/fake_http_server.h"
#include "fakes/test_pki.h"
#include "support/temp_dir.h"
#include "webdriver/driver_archive.h"
#include "webdriver/driver_download.h"
#include "webdriver/driver_releases.h"
#include "webdriver/driver_update.h"
#include "webdriver/driver_version.h"

using namespace kiosdeck;
namespace kt = kiosdeck::testing;
using Json = nlohmann::ordered_json;

namespace {

// Each update test writes this text to the executable first, so it can later tell whether the old
// driver was kept, replaced or removed.
const std::string OLD_DRIVER = "old driver";

// The names in `folder`, sorted; what an update leaves behind.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // directory_iterator gives no order, so the names are sorted before they are compared with a
  // sorted list.
  std::sort(names.begin(), names.end());
  return names;
}

unsigned mode_of(const std::filesystem::path& file) {
  struct stat info {};
  // The mask 07777 keeps the permission and setuid/setgid/sticky bits and drops the file type. A
  // failed stat returns 0, so a missing file never matches an expected mode.
  return ::stat(file.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// One archive entry with the Unix mode that zip_with_modes stores in its external attributes.
struct ModedEntry {
  std::string name;
  std::string content;
  unsigned mode;
};

// A zip archive written on Unix, each entry carrying its own permission bits.
std::string zip_with_modes(const kt::TempDir& dir, const std::vector<ModedEntry>& entries) {
  const auto file = dir / "moded.zip";
  int error = 0;
  // ZIP_TRUNCATE makes each call start an empty moded.zip in `dir`, even if an earlier case left
  // one there.
  zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) throw std::runtime_error("zip_open failed");
  for (const auto& e : entries) {
    // With freep set to 0, libzip does not own the buffer. It reads e.content when zip_close
    // writes the archive, so `entries` must outlive the close.
    zip_source_t* source = zip_source_buffer(zip, e.content.data(), e.content.size(), 0);
    const zip_int64_t index = zip_file_add(zip, e.name.c_str(), source, ZIP_FL_OVERWRITE);
    // Unix external attributes carry st_mode in the upper 16 bits, and 0100000 marks a regular
    // file. For mode 0777 the value is 0100777 << 16, which is 0x81FF0000.
    if (index < 0 || zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                                      (0100000u | e.mode) << 16) != 0)
      throw std::runtime_error("zip_file_add failed");
  }
  // libzip writes the archive to disk only in zip_close, so the bytes can be read only after it
  // succeeds.
  if (zip_close(zip) != 0) throw std::runtime_error("zip_close failed");
  // Only the bytes go back to the caller, and the scratch file is deleted.
  auto bytes = kt::read_file(file);
  std::filesystem::remove(file);
  return bytes;
}

// A download source, a working folder with an old driver in driver/, and the update's console.
class DriverUpdate : public ::testing::Test {
 protected:
  // Every test starts with the test CA on disk, the driver folder created and OLD_DRIVER in place
  // of the executable.
  void SetUp() override {
    kt::write_file(work_ / "ca.pem", pki_.ca_cert);
    std::filesystem::create_directories(files_.folder);
    kt::write_file(files_.executable, OLD_DRIVER);
  }

  // The CA file written here is the one the update trusts. A test can pass a PKI other than the
  // one that signed the fake's certificate, so the TLS check fails.
  webdriver::DriverSource source(const kt::TestPki& trusted) {
    kt::write_file(work_ / "trusted.pem", trusted.ca_cert);
    return {fake_.index_url(), fake_.storage_origin(), fake_.testing_builds_url(), (work_ / "trusted.pem").string(), "KiosDeck test"};
  }

  // Trusts pki_, which signed the fake server's certificate, so TLS succeeds.
  Json update(const std::string& browser_version) { return update_trusting(pki_, browser_version); }
  Json update_trusting(const kt::TestPki& trusted, const std::string& browser_version) {
    // Console and progress are reset so that, in a test with several cases, only the last update's
    // output is checked.
    console_.str("");
    progress_.clear();
    return webdriver::update_chromedriver(
        source(trusted), files_, browser_version, console_,
        [this](const webdriver::DownloadProgress& p) {
          progress_.push_back(p);
          if (during_download_) during_download_();
        },
        release_service_);
  }

  // The answer, and in `why` the reason the update gives for a failure.
  Json update_saying_why(const kt::TestPki& trusted, const std::string& browser_version, webdriver::UpdateFailure& why) {
    console_.str("");
    // No progress callback is passed. The failure reason comes back through the pointer to `why`.
    return webdriver::update_chromedriver(source(trusted), files_, browser_version, console_, {}, release_service_, &why);
  }

  // Only requests ending in ".zip" count, so the index page and the other lookups are left out.
  std::vector<std::string> archive_requests() {
    std::vector<std::string> zips;
    for (const auto& path : fake_.server().paths())
      if (path.ends_with(".zip")) zips.push_back(path);
    return zips;
  }

  // Members are initialised in declaration order. work_ must come before files_, and pki_ before
  // fake_, because each later one uses the earlier one.
  kt::TempDir work_;
  kt::TestPki pki_ = kt::make_test_pki();
  kt::DriverSourceFake fake_{pki_.server_cert, pki_.server_key};
  // Folder, executable and pending archive, in that order. The archive sits next to the executable
  // in the same folder.
  webdriver::DriverFiles files_{work_ / "driver", work_ / "driver" / "chromedriver", work_ / "driver" / "chromedriver_linux64.zip"};
  std::ostringstream console_;
  std::vector<webdriver::DownloadProgress> progress_;
  // Empty unless a test sets it. The progress callback checks it before calling.
  std::function<void()> during_download_;
  // Tests that watch the running service replace it with a lambda that counts its calls.
  webdriver::ServiceRelease release_service_;
};

// The success answer the update returns. The message text is compared verbatim, so any change to
// its wording breaks these expectations.
Json updated(const std::string& version, const std::string& browser_major, bool need_update) {
  return Json{{"success", true},
              {"message", "Chromedriver berhasil diperbarui."},
              {"data", {{"version", version}, {"browser_version", browser_major}, {"need_update", need_update}}}};
}
const Json FAILED = Json{{"success", false}, {"message", "Gagal update chromedriver."}};
const Json NOT_FOUND = Json{{"success", false}, {"message", "Tidak menemukan chromedriver yang sesuai."}};
const Json RESTART = Json{{"success", true}, {"message", "Silahkan restart untuk menyelesaikan update chromedriver."}};

}  // namespace

// Only major versions are compared. A driver version of "0" needs an update even against a browser
// of "0", and a dotless "114" has major 114.
TEST(DriverVersions, MajorVersionsDecideWhetherTheDriverNeedsAnUpdate) {
  struct Case {
    std::string driver, browser;
    bool need_update;
  };
  const std::vector<Case> cases = {
      {"92.0.4515.43", "92.0.4515.131", false},
      {"92.0.4515.43", "93.0.4577.63", true},
      {"0", "92.0.4515.131", true},
      {"0", "0", true},
      {"114", "114.0.5735.90", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(webdriver::driver_needs_update(c.driver, c.browser), c.need_update) << c.driver << " / " << c.browser;
  // The major is the text before the first dot, or the whole string when there is no dot.
  EXPECT_EQ(webdriver::major_version("92.0.4515.131"), "92");
  EXPECT_EQ(webdriver::major_version("92"), "92");
}

// Each fake driver is a shell script that prints a version line in a different way.
TEST(DriverVersions, DriverVersionComesFromItsVersionOutput) {
  kt::TempDir dir;
  struct Case {
    std::string name;
    std::string script;  // empty: no file at all
    std::string version;
  };
  const std::vector<Case> cases = {
      {"no executable", "", "0"},
      {"a driver", "echo 'ChromeDriver 92.0.4515.43 (8c61b7e2989f2990d42f859cac71319137787cce-refs/branch-heads/4515@{#454})'", "92.0.4515.43"},
      {"on standard error", "echo 'Starting ChromeDriver 93.0.4577.63' >&2", "93.0.4577.63"},
      {"exit code 1", "echo 'ChromeDriver 92.0.4515.43'; exit 1", "0"},
      {"no version", "echo 'chromedriver: unknown option'", "0"},
      {"not UTF-8", "printf 'ChromeDriver 92.0.4515.43 \\377\\n'", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's index in the vector (0, 1, 2, …) gives each script its own file name.
    const auto driver = dir / (std::to_string(&c - cases.data()) + "-chromedriver");
    if (!c.script.empty()) {
      kt::write_file(driver, "#!/bin/sh\n" + c.script + "\n");
      // owner_all sets the permissions to rwx for the owner only, so the script can be executed.
      std::filesystem::permissions(driver, std::filesystem::perms::owner_all);
    }
    // The version is found on standard output or standard error. A missing file, exit code 1, no
    // version or output that is not UTF-8 all give "0".
    EXPECT_EQ(webdriver::get_chromedriver_version(driver), c.version);
  }
  // The real driver's own version output must give a dotted version.
  const auto real = webdriver::get_chromedriver_version("/usr/bin/chromedriver");
  EXPECT_TRUE(real.find('.') != std::string::npos && real != "0") << real;
}

// A symlink to /usr/bin/chromedriver counts as the system package's driver, as does that path
// itself. A plain file or a missing path does not.
TEST(DriverVersions, DriverLinkedIntoUsrIsTheSystemPackages) {
  kt::TempDir dir;
  kt::write_file(dir / "own", "driver");
  std::filesystem::create_symlink("/usr/bin/chromedriver", dir / "linked");
  EXPECT_TRUE(webdriver::is_system_package_driver(dir / "linked"));
  EXPECT_TRUE(webdriver::is_system_package_driver("/usr/bin/chromedriver"));
  EXPECT_FALSE(webdriver::is_system_package_driver(dir / "own"));
  EXPECT_FALSE(webdriver::is_system_package_driver(dir / "missing"));
}

// Only anchors with a double-quoted target="_blank" are listed, in page order. An anchor with no
// version text still adds an empty entry.
TEST(DriverReleases, IndexListsVersionsInPageOrderAndTheFirstPrefixMatchWins) {
  const std::string page =
      R"(<a href="?path=93.0.4577.15/" target="_blank">ChromeDriver 93.0.4577.15</a>)"
      R"(<a target="_blank">ChromeDriver </a>)"
      R"(<a target="_blank">ChromeDriver 92.0.4515.43</a><a target="_blank">ChromeDriver 92.0.4515.107</a>)"
      R"(<a target='_blank'>ChromeDriver 91.0.4472.101</a>)";
  const auto versions = webdriver::listed_driver_versions(page);
  EXPECT_EQ(versions, (std::vector<std::string>{"93.0.4577.15", "", "92.0.4515.43", "92.0.4515.107"}));
  // The first 92 release on the page wins, even though 92.0.4515.107 is higher.
  EXPECT_EQ(webdriver::first_listed_match(versions, "92"), "92.0.4515.43");
  EXPECT_EQ(webdriver::first_listed_match(versions, "91"), std::nullopt) << "single quotes are not the listing";
  // Neither "0" nor an empty major matches, even though an empty prefix would start every entry.
  EXPECT_EQ(webdriver::first_listed_match(versions, "0"), std::nullopt);
  EXPECT_EQ(webdriver::first_listed_match(versions, ""), std::nullopt);
}

TEST(DriverDownload, BarIsFiftyWideAndFilledByTheIntegerShare) {
  // The bar is 50 wide, filled by 50 × received / total in integer division. 1024 of 2048 gives
  // 25, 1023 of 2048 gives 24 (not 25), and 0 gives none. The leading \r redraws it in place.
  EXPECT_EQ(webdriver::progress_bar(1024, 2048), "\r[" + std::string(25, '=') + std::string(25, ' ') + "]");
  EXPECT_EQ(webdriver::progress_bar(2048, 2048), "\r[" + std::string(50, '=') + "]");
  EXPECT_EQ(webdriver::progress_bar(1023, 2048), "\r[" + std::string(24, '=') + std::string(26, ' ') + "]");
  EXPECT_EQ(webdriver::progress_bar(0, 2048), "\r[" + std::string(50, ' ') + "]");
}

TEST_F(DriverUpdate, FirstListedReleaseOfTheBrowsersMajorIsDownloadedVerifiedAndUnpacked) {
  // Browser 92.0.4515.131 has major 92. The first listed 92 release is 92.0.4515.43, and only its
  // archive is requested, though 92.0.4515.107 is also served.
  fake_.list({"93.0.4577.15", "92.0.4515.43", "92.0.4515.107"});
  const auto archive = kt::zip_archive({{"chromedriver", "new driver 92"}, {"LICENSE.chromedriver", "license"}});
  fake_.serve_archive(kt::DriverSourceFake::index_archive_path("92.0.4515.43"), archive);
  fake_.serve_archive(kt::DriverSourceFake::index_archive_path("92.0.4515.107"), kt::zip_archive({{"chromedriver", "later"}}));

  // need_update is false because the installed driver now shares the browser's major.
  EXPECT_EQ(update("92.0.4515.131"), updated("92.0.4515.43", "92", false));
  EXPECT_EQ(kt::read_file(files_.executable), "new driver 92");
  EXPECT_EQ(kt::read_file(files_.folder / "LICENSE.chromedriver"), "license");
  // The unpacked driver must be executable.
  EXPECT_EQ(::access(files_.executable.c_str(), X_OK), 0);
  // Once unpacked, the pending archive is removed.
  EXPECT_FALSE(std::filesystem::exists(files_.archive));
  EXPECT_EQ(archive_requests(), std::vector<std::string>{"/92.0.4515.43/chromedriver_linux64.zip"});
  EXPECT_EQ(fake_.server().paths().front(), "/index.html");

  const std::string url = fake_.storage_origin() + "/92.0.4515.43/chromedriver_linux64.zip";
  // The console shows the header, the source URL, the extract folder and the download line
  // exactly. Then come the bars, and "Success download." ends the output.
  const std::string lines = "\nPenyesuaian chromedriver\nDownload dari: " + url + "\nExtract di: " + files_.folder.string() +
                            "\n\nDownloading chromedriver_linux64.zip\n";
  EXPECT_TRUE(console_.str().starts_with(lines)) << console_.str();
  EXPECT_TRUE(console_.str().ends_with("]\nSuccess download.\n\n")) << console_.str();
  ASSERT_FALSE(progress_.empty());
  // The last report covers the whole archive: received equals total equals its size.
  EXPECT_EQ(progress_.back().received, archive.size());
  EXPECT_EQ(progress_.back().total, archive.size());
}

TEST_F(DriverUpdate, BarIsRedrawnInPlaceAfterEach1024ByteChunk) {
  fake_.list({"92.0.4515.43"});
  // 2048 verified bytes that are no archive: the download shows its bar, the unpacking refuses it.
  fake_.serve_archive(kt::DriverSourceFake::index_archive_path("92.0.4515.43"), std::string(2048, 'x'));
  EXPECT_EQ(update("92.0.4515.131"), FAILED);
  const std::string half = "\r[" + std::string(25, '=') + std::string(25, ' ') + "]";
  const std::string whole = "\r[" + std::string(50, '=') + "]";
  EXPECT_TRUE(console_.str().ends_with("Downloading chromedriver_linux64.zip\n" + half + whole + "\nSuccess download.\n\n"))
      << console_.str();
  ASSERT_EQ(progress_.size(), 3u) << "at 50 %, at 100 %, and when the download is done";
  EXPECT_EQ(progress_[0].received, 1024u);
  EXPECT_EQ(progress_[0].total, 2048u);
  // The verified but unreadable archive is still deleted.
  EXPECT_FALSE(std::filesystem::exists(files_.archive));
}

TEST_F(DriverUpdate, ReleaseMissingFromTheIndexIsTakenFromTheTestingBuilds) {
  // The index has no 131 release, so the testing builds are consulted. testing_build returns the
  // archive path served for that major.
  fake_.list({"114.0.5735.90", "113.0.5672.63"});
  const auto path = fake_.testing_build("131", "131.0.6778.85");
  // Entries sit under a top folder, with a folder entry of their own. They are unpacked flat into
  // the driver folder, so the executable lands at files_.executable.
  fake_.serve_archive(path, kt::zip_archive({{"chromedriver-linux64/", ""},
                                              {"chromedriver-linux64/chromedriver", "testing build driver"},
                                              {"chromedriver-linux64/LICENSE.chromedriver", "license"}}));
  // Driver 131.0.6778.85 and browser 131.0.6778.108 share major 131, so no further update is
  // needed.
  EXPECT_EQ(update("131.0.6778.108"), updated("131.0.6778.85", "131", false));
  EXPECT_EQ(kt::read_file(files_.executable), "testing build driver");
  EXPECT_EQ(::access(files_.executable.c_str(), X_OK), 0);
  EXPECT_FALSE(std::filesystem::exists(files_.archive));
  EXPECT_EQ(archive_requests(), std::vector<std::string>{path});
  EXPECT_NE(console_.str().find("Download dari: " + fake_.storage_origin() + path + "\n"), std::string::npos);
}

TEST_F(DriverUpdate, NoMatchAnywhereTouchesNothing) {
  // The index holds 114 and an empty entry, and the testing builds hold only 131. Neither source
  // matches major 92 or "0".
  fake_.list({"114.0.5735.90", ""});
  fake_.testing_build("131", "131.0.6778.85");
  for (const std::string browser : {"92.0.4515.131", "0"}) {
    SCOPED_TRACE(browser);
    EXPECT_EQ(update(browser), NOT_FOUND);
    EXPECT_EQ(kt::read_file(files_.executable), OLD_DRIVER);
    EXPECT_TRUE(archive_requests().empty());
    // Nothing reaches the console when no release is found, since the header is written only once
    // a download starts.
    EXPECT_EQ(console_.str(), "");
  }
}

// Whatever fails after the lookup, no archive that was not verified and unpacked stays behind.
TEST_F(DriverUpdate, FailedDownloadOrVerificationLeavesNoArchive) {
  // The cases cover three kinds of damaged download, two archives that verify but cannot be
  // unpacked safely, and a download without Content-Length that still succeeds.
  fake_.list({"92.0.4515.43"});
  const auto archive = kt::zip_archive({{"chromedriver", "new driver 92"}});
  struct Case {
    std::string name;
    kt::ArchiveServing how;
    std::string archive;
    Json answer;
  };
  const std::vector<Case> cases = {
      {"damaged digest", kt::ArchiveServing::damaged_digest, archive, FAILED},
      {"no digest", kt::ArchiveServing::no_digest, archive, FAILED},
      {"cut short", kt::ArchiveServing::cut_short, archive, FAILED},
      {"climbing entry", kt::ArchiveServing::sound, kt::zip_archive({{"chromedriver", "x"}, {"../escaped", "x"}}), FAILED},
      {"not an archive", kt::ArchiveServing::sound, "not a zip archive", FAILED},
      {"no content-length", kt::ArchiveServing::no_length, archive, updated("92.0.4515.43", "92", false)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The old driver is written again each case, because both success and failure remove or
    // replace it.
    kt::write_file(files_.executable, OLD_DRIVER);
    fake_.serve_archive(kt::DriverSourceFake::index_archive_path("92.0.4515.43"), c.archive, c.how);
    EXPECT_EQ(update("92.0.4515.131"), c.answer);
    EXPECT_FALSE(std::filesystem::exists(files_.archive));
    // "../escaped" would resolve to work_/escaped, so its absence shows no entry was written
    // outside the driver folder.
    EXPECT_FALSE(std::filesystem::exists(work_ / "escaped"));
    // Without Content-Length the update still installs the driver, but it draws no bar and prints
    // no "Success download." line.
    if (c.answer["success"] == true) {
      EXPECT_EQ(kt::read_file(files_.executable), "new driver 92");
      EXPECT_EQ(console_.str().find("\r["), std::string::npos) << "no bar without a length";
      EXPECT_EQ(console_.str().find("Success download."), std::string::npos);
    } else {
      EXPECT_FALSE(std::filesystem::exists(files_.executable)) << "the old driver went before the download";
      // On failure the folder ends up empty: no executable, no pending archive and no temporary
      // download.
      EXPECT_EQ(names_in(files_.folder), std::vector<std::string>{}) << "no unfinished download either";
    }
  }
}

// The answer stays the one message for every failure; the reason beside it tells them apart.
TEST_F(DriverUpdate, FailedUpdateSaysWhy) {
  using webdriver::UpdateFailure;
  fake_.list({"92.0.4515.43"});
  const auto archive = kt::zip_archive({{"chromedriver", "new driver 92"}});
  // A second PKI whose CA did not sign the fake's certificate. Trusting it makes the source
  // unreachable.
  const auto other = kt::make_test_pki();
  struct Case {
    std::string name;
    kt::ArchiveServing how;
    const kt::TestPki* trusted;
    Json answer;
    UpdateFailure why;
    std::string_view key;
  };
  const std::vector<Case> cases = {
      {"damaged digest", kt::ArchiveServing::damaged_digest, &pki_, FAILED, UpdateFailure::not_verified, "not_verified"},
      {"no digest", kt::ArchiveServing::no_digest, &pki_, FAILED, UpdateFailure::not_verified, "not_verified"},
      {"cut short", kt::ArchiveServing::cut_short, &pki_, FAILED, UpdateFailure::download_failed, "download_failed"},
      {"source not trusted", kt::ArchiveServing::sound, &other, FAILED, UpdateFailure::source_unreachable, "source_unreachable"},
      {"updated", kt::ArchiveServing::sound, &pki_, updated("92.0.4515.43", "92", false), UpdateFailure::none, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kt::write_file(files_.executable, OLD_DRIVER);
    fake_.serve_archive(kt::DriverSourceFake::index_archive_path("92.0.4515.43"), archive, c.how);
    // `why` starts as `unexpected`, so each case shows the update overwrote it, with `none` on
    // success.
    UpdateFailure why = UpdateFailure::unexpected;
    EXPECT_EQ(update_saying_why(*c.trusted, "92.0.4515.131", why), c.answer);
    EXPECT_EQ(why, c.why);
    // Each reason has a string key, and `none` maps to the empty string.
    EXPECT_EQ(webdriver::update_failure_key(why), c.key);
  }
}

TEST_F(DriverUpdate, SourceWhoseCertificateTheCaDidNotSignIsNotRead) {
  fake_.list({"92.0.4515.43"});
  fake_.serve_archive(kt::DriverSourceFake::index_archive_path("92.0.4515.43"), kt::zip_archive({{"chromedriver", "x"}}));
  const auto other = kt::make_test_pki();
  // The TLS handshake is refused, so the fake records no request at all. The old driver stays
  // because the failure comes before the download.
  EXPECT_EQ(update_trusting(other, "92.0.4515.131"), FAILED);
  EXPECT_TRUE(fake_.server().requests().empty());
  EXPECT_EQ(kt::read_file(files_.executable), OLD_DRIVER);
}

TEST_F(DriverUpdate, VerifiedArchiveThatCannotBeUnpackedWaitsForTheNextStart) {
  fake_.list({"92.0.4515.43"});
  fake_.serve_archive(kt::DriverSourceFake::index_archive_path("92.0.4515.43"), kt::zip_archive({{"chromedriver", "new driver 92"}}));
  // Something that is not a file holds the executable's name, as a driver in use would.
  std::filesystem::remove(files_.executable);
  // A directory with content stands where the driver file must go, so installing the unpacked
  // driver fails.
  std::filesystem::create_directories(files_.executable / "busy");
  // The verified archive is kept, and the answer asks for a restart instead of reporting a
  // failure.
  EXPECT_EQ(update("92.0.4515.131"), RESTART);
  EXPECT_TRUE(std::filesystem::exists(files_.archive));
  EXPECT_EQ(names_in(files_.folder), (std::vector<std::string>{"chromedriver", "chromedriver_linux64.zip"}))
      << "the entry that could not be written leaves no unfinished file";

  // With the blocker gone, a later unpack installs the kept archive and removes it.
  std::filesystem::remove_all(files_.executable);
  EXPECT_TRUE(webdriver::unpack_driver_archive(files_.archive, files_.folder));
  EXPECT_EQ(kt::read_file(files_.executable), "new driver 92");
  EXPECT_FALSE(std::filesystem::exists(files_.archive));
}

TEST_F(DriverUpdate, SystemPackageDriverIsNeverReplaced) {
  fake_.list({"92.0.4515.43"});
  std::filesystem::remove(files_.executable);
  // The executable becomes a link to the system package's driver.
  std::filesystem::create_symlink("/usr/bin/chromedriver", files_.executable);
  EXPECT_EQ(update("92.0.4515.131"),
            (Json{{"success", false}, {"message", std::string(webdriver::DRIVER_FROM_SYSTEM_PACKAGE)}}));
  EXPECT_EQ(std::filesystem::read_symlink(files_.executable), "/usr/bin/chromedriver");
  EXPECT_TRUE(fake_.server().requests().empty());
}

// The pending name is the one start-up trusts: while the bytes arrive they are under a temporary
// name that only the program can write, and the pending name appears only for a verified archive.
TEST_F(DriverUpdate, ArchiveArrivesUnderATemporaryNameAndIsRenamedOnceVerified) {
  fake_.list({"92.0.4515.43"});
  // The large pad entry makes the archive bigger. It is unpacked beside the driver, showing that
  // every entry is extracted.
  const auto archive = kt::zip_archive({{"chromedriver", "new driver 92"}, {"pad", std::string(100000, 'p')}});
  fake_.serve_archive(kt::DriverSourceFake::index_archive_path("92.0.4515.43"), archive);
  std::vector<std::string> seen;
  bool pending_seen = false;
  // Runs on each progress report. Every name present then must be a temporary download name with
  // mode 0600, and the pending archive name must not exist yet.
  during_download_ = [&] {
    pending_seen = pending_seen || std::filesystem::exists(files_.archive);
    for (const auto& name : names_in(files_.folder)) {
      seen.push_back(name);
      EXPECT_EQ(mode_of(files_.folder / name), 0600u) << name;
    }
  };
  EXPECT_EQ(update("92.0.4515.131"), updated("92.0.4515.43", "92", false));
  EXPECT_FALSE(pending_seen);
  ASSERT_FALSE(seen.empty());
  for (const auto& name : seen) EXPECT_TRUE(name.starts_with("chromedriver_linux64.zip.download-")) << name;
  // After success only the unpacked entries remain; the temporary and pending files are gone.
  EXPECT_EQ(names_in(files_.folder), (std::vector<std::string>{"chromedriver", "pad"}));
}

TEST_F(DriverUpdate, ArchiveRedirectsStayOnHttpsWithCheckedCertificates) {
  fake_.list({"92.0.4515.43"});
  const auto archive = kt::zip_archive({{"chromedriver", "new driver 92"}});
  // The plain HTTP server sends a correct x-goog-hash digest, so only the scheme can make that
  // case fail.
  kt::FakeHttpServer plain;
  plain.on("GET", "/moved.zip",
           kt::FakeReply::text(200, archive, "application/zip").with_header("x-goog-hash", "md5=" + kt::md5_base64(archive)));
  const auto stranger = kt::make_test_pki();
  // Served over HTTPS with a certificate from a CA the update does not trust.
  kt::DriverSourceFake unchecked{stranger.server_cert, stranger.server_key};
  unchecked.serve_archive("/moved.zip", archive);
  fake_.serve_archive("/moved.zip", archive);
  struct Case {
    std::string name;
    std::string location;
    Json answer;
  };
  const std::vector<Case> cases = {
      {"to plain HTTP", plain.origin() + "/moved.zip", FAILED},
      {"to a server no trusted CA vouches for", unchecked.storage_origin() + "/moved.zip", FAILED},
      {"to checked HTTPS", fake_.storage_origin() + "/moved.zip", updated("92.0.4515.43", "92", false)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kt::write_file(files_.executable, OLD_DRIVER);
    // Each case points the release's archive path at a 302 to its own location.
    fake_.server().on("GET", kt::DriverSourceFake::index_archive_path("92.0.4515.43"),
                      kt::FakeReply::text(302, "").with_header("Location", c.location));
    EXPECT_EQ(update("92.0.4515.131"), c.answer);
    EXPECT_FALSE(std::filesystem::exists(files_.archive));
  }
  EXPECT_TRUE(plain.requests().empty()) << "nothing is read over plain HTTP";
  EXPECT_TRUE(unchecked.server().requests().empty()) << "nothing is read from an unchecked server";
  // The last case, the checked HTTPS redirect, installed the new driver.
  EXPECT_EQ(kt::read_file(files_.executable), "new driver 92");
}

// A running driver service keeps the old driver: the update ends it once the new file is in
// place, or asks for a restart when a browser still uses it.
TEST_F(DriverUpdate, RunningServiceIsReleasedOnceTheNewDriverIsInPlace) {
  // release_service_ is called only after the new driver is written. Its result decides between
  // the success answer and RESTART.
  fake_.list({"92.0.4515.43"});
  const auto archive = kt::zip_archive({{"chromedriver", "new driver 92"}});
  struct Case {
    std::string name;
    kt::ArchiveServing how;
    bool released;
    Json answer;
    int calls;
  };
  const std::vector<Case> cases = {
      {"no browser uses the old driver", kt::ArchiveServing::sound, true, updated("92.0.4515.43", "92", false), 1},
      {"a window uses the old driver", kt::ArchiveServing::sound, false, RESTART, 1},
      {"the download failed", kt::ArchiveServing::damaged_digest, true, FAILED, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kt::write_file(files_.executable, OLD_DRIVER);
    fake_.serve_archive(kt::DriverSourceFake::index_archive_path("92.0.4515.43"), archive, c.how);
    int calls = 0;
    // Assigned anew each case, so calls and c refer to the current case.
    release_service_ = [&] {
      ++calls;
      EXPECT_EQ(kt::read_file(files_.executable), "new driver 92") << "the new driver is in place first";
      return c.released;
    };
    EXPECT_EQ(update("92.0.4515.131"), c.answer);
    EXPECT_EQ(calls, c.calls);
    // Even when the service cannot be released, the new driver is already in place and the archive
    // removed.
    EXPECT_FALSE(std::filesystem::exists(files_.archive)) << "the new driver is installed either way";
  }
}

// The archive's own permission bits never reach the driver folder.
TEST(DriverArchive, UnpackedFilesTakeTheProgramsModesNotTheArchives) {
  kt::TempDir dir;
  struct Case {
    std::string name;
    std::vector<ModedEntry> entries;
    std::vector<std::pair<std::string, unsigned>> modes;
  };
  // The driver always ends up 0755 and other files 0644, whatever the archive stored. A top folder
  // in the entry names is stripped.
  const std::vector<Case> cases = {
      {"world-writable files",
       {{"chromedriver", "driver", 0777}, {"LICENSE.chromedriver", "license", 0666}},
       {{"chromedriver", 0755}, {"LICENSE.chromedriver", 0644}}},
      {"a driver without execute bits, a private notice",
       {{"chromedriver", "driver", 0600}, {"THIRD_PARTY_NOTICES.chromedriver", "notices", 0700}},
       {{"chromedriver", 0755}, {"THIRD_PARTY_NOTICES.chromedriver", 0644}}},
      {"group-writable, in a top folder",
       {{"chromedriver-linux64/chromedriver", "driver", 0775}, {"chromedriver-linux64/LICENSE.chromedriver", "l", 0664}},
       {{"chromedriver", 0755}, {"LICENSE.chromedriver", 0644}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case unpacks into its own numbered folder, so cases do not see each other's files.
    const auto folder = dir / std::to_string(&c - cases.data());
    std::filesystem::create_directories(folder);
    kt::write_file(folder / "pending.zip", zip_with_modes(dir, c.entries));
    ASSERT_TRUE(webdriver::unpack_driver_archive(folder / "pending.zip", folder));
    std::vector<std::string> expected;
    for (const auto& [name, mode] : c.modes) {
      EXPECT_EQ(mode_of(folder / name), mode) << name;
      expected.push_back(name);
    }
    std::sort(expected.begin(), expected.end());
    // Only the unpacked names remain; pending.zip is deleted after a successful unpack.
    EXPECT_EQ(names_in(folder), expected);
  }
}

// Start-up finishes what an earlier run left: unfinished files go, an archive that cannot open
// goes, a sound one is installed, one that cannot be unpacked now waits for the next start.
TEST(DriverArchive, StartUpFinishesOrDropsWhatAnEarlierRunLeft) {
  const auto sound = kt::zip_archive({{"chromedriver", "new driver"}, {"LICENSE.chromedriver", "license"}});
  struct Case {
    std::string name;
    std::string archive;   // empty: none pending
    bool driver_blocked;   // a folder holds the driver's name, so unpacking fails
    std::string driver;    // the driver's content afterwards
    bool archive_stays;
  };
  // An empty archive means none is pending. A blocked driver leaves the archive for the next
  // start.
  const std::vector<Case> cases = {
      {"only unfinished files", "", false, OLD_DRIVER, false},
      {"not an archive", "this is not a zip archive", false, OLD_DRIVER, false},
      {"cut short", sound.substr(0, sound.size() / 2), false, OLD_DRIVER, false},
      {"an entry climbing out", kt::zip_archive({{"chromedriver", "x"}, {"../escaped", "x"}}), false, OLD_DRIVER, false},
      {"sound", sound, false, "new driver", false},
      {"sound, the driver's name held", sound, true, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kt::TempDir work;
    const auto folder = work / "driver";
    const auto archive = folder / "chromedriver_linux64.zip";
    std::filesystem::create_directories(folder);
    if (c.driver_blocked)
      std::filesystem::create_directories(folder / "chromedriver" / "busy");
    else
      kt::write_file(folder / "chromedriver", OLD_DRIVER);
    // Leftovers with the ".download-" and ".unpack-" suffixes must be removed. notes.txt, which
    // matches neither, must survive.
    kt::write_file(folder / "chromedriver_linux64.zip.download-Ab12Cd", "half a download");
    kt::write_file(folder / "chromedriver.unpack-Xy34Zw", "half a driver");
    kt::write_file(folder / "notes.txt", "the seller's own file");
    if (!c.archive.empty()) kt::write_file(archive, c.archive);

    // Runs the start-up step on this folder. The test checks its effect on the files instead of a
    // return value.
    webdriver::finish_pending_update(archive, folder);

    EXPECT_FALSE(std::filesystem::exists(folder / "chromedriver_linux64.zip.download-Ab12Cd"));
    EXPECT_FALSE(std::filesystem::exists(folder / "chromedriver.unpack-Xy34Zw"));
    EXPECT_EQ(kt::read_file(folder / "notes.txt"), "the seller's own file");
    EXPECT_EQ(std::filesystem::exists(archive), c.archive_stays);
    EXPECT_FALSE(std::filesystem::exists(work / "escaped"));
    // The blocked case has a directory at the driver's name, so there is no content to read.
    if (!c.driver_blocked) {
      EXPECT_EQ(kt::read_file(folder / "chromedriver"), c.driver);
      // A sound archive installs the driver with mode 0755.
      if (c.driver == "new driver") EXPECT_EQ(mode_of(folder / "chromedriver"), 0755u);
    }
  }
}
