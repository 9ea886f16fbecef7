// The one zip reader: which entry names may be unpacked into a folder, what an archive may cost,
// and archive files that do not open whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "unit/spreadsheet_files.h"
#include "ziparchive/entry_names.h"
#include "ziparchive/zip_archive.h"
#include "ziparchive/zip_error.h"

namespace kiosdeck::ziparchive {
namespace {

using spreadsheet::testing::zip_archive;

// The text of the ZipError that `action` throws, or "" when it throws none.
template <typename Action>
std::string refusal(Action action) {
  try {
    action();
  } catch (const ZipError& error) {
    return error.what();
  }
  return "";
}

TEST(ZipEntryNames, OnlyNamesThatStayInsideTheFolder) {
  struct Case {
    const char* name;
    bool inside;
  };
  const std::vector<Case> cases = {
      {"chromedriver", true},
      {"chromedriver-linux64/chromedriver", true},
      {"folder/", true},
      {"a/./b", true},
      {"..x/y..", true},
      {"", false},
      {"/etc/passwd", false},
      {"../escaped", false},
      {"a/../../escaped", false},
      {"a/..", false},
      {"a\\..\\escaped", false},
#ifdef _WIN32
      {"C:escaped", false},
      {"driver:stream", false},
#else
      {"C:escaped", true},
      {"driver:stream", true},
#endif
  };
  for (const auto& c : cases) EXPECT_EQ(entry_stays_inside(c.name), c.inside) << c.name;
}

TEST(ZipArchive, ReadsWhatItHoldsWithinItsLimits) {
  const std::string big(200 * 1024, 'b');  // several chunks
  const std::string bytes = zip_archive({{"Folder/Part.xml", "<part/>"}, {"big.bin", big}, {"../climbs", "x"}});

  auto archive = ZipArchive::open_bytes(bytes, {});
  ASSERT_EQ(archive.entry_count(), 3u);
  EXPECT_EQ(archive.entry_name(1), "big.bin");
  EXPECT_FALSE(archive.entries_stay_inside());
  EXPECT_EQ(archive.read("folder/part.XML"), "<part/>");
  EXPECT_EQ(archive.read("absent.xml"), std::nullopt);
  std::string unpacked;
  archive.unpack(1, [&unpacked](std::string_view chunk) { unpacked += chunk; });
  EXPECT_EQ(unpacked, big);

  EXPECT_EQ(refusal([&] { ZipArchive::open_bytes(bytes, {.max_entries = 2}); }), "the archive holds 3 entries, more than 2");
  EXPECT_EQ(refusal([&] { ZipArchive::open_bytes(bytes, {.max_unpacked_bytes = big.size()}); }),
            "the archive unpacks to more than " + std::to_string(big.size()) + " bytes");
  // Held to the limit across reads, not only per entry.
  auto limited = ZipArchive::open_bytes(bytes, {.max_unpacked_bytes = big.size() + 8});
  EXPECT_EQ(limited.read("big.bin"), big);
  EXPECT_EQ(refusal([&] { limited.read("big.bin"); }), "the archive unpacks to more than " + std::to_string(big.size() + 8) + " bytes");
  EXPECT_EQ(refusal([] { ZipArchive::open_bytes("no archive at all", {}); }).rfind("not a zip archive: ", 0), 0u);
}

TEST(ZipArchive, AFileThatIsNotWholeDoesNotOpen) {
  testing::TempDir dir;
  const std::string bytes = zip_archive({{"chromedriver", std::string(4096, 'd')}, {"LICENSE", "license"}}, ZIP_CM_STORE);
  testing::write_file(dir / "whole.zip", bytes);
  EXPECT_EQ(ZipArchive::open_file(dir / "whole.zip").entry_count(), 2u);

  // Bytes lost from the middle: the directory at the end still parses, its offsets point wrong.
  testing::write_file(dir / "spliced.zip", bytes.substr(0, 100) + bytes.substr(200));
  testing::write_file(dir / "cut.zip", bytes.substr(0, bytes.size() / 2));
  for (const char* name : {"spliced.zip", "cut.zip", "absent.zip"})
    EXPECT_EQ(refusal([&] { ZipArchive::open_file(dir / name); }).rfind("not a zip archive: ", 0), 0u) << name;
}

}  // namespace
}  // namespace kiosdeck::ziparchive
