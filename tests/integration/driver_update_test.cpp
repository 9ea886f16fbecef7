// Driver updates through the real program and its route, against loopback HTTPS sources: the next
// window runs the new driver (real Chromium through real chromium-driver), and a program killed
// during a download leaves nothing that its next start would install.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "fakes/driver_source_fake.h"
#include "fakes/fake_http_server.h"
#include "fakes/test_pki.h"
#include "fakes/tls_trickle_server.h"
#include "support/eventually.h"
#include "support/program_runner.h"
#include "support/temp_dir.h"
#include "support/test_browser.h"
#include "support/web_client.h"

using namespace kiosdeck::testing;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

namespace {

const Json RESTART = {{"success", true}, {"message", "Silahkan restart untuk menyelesaikan update chromedriver."}};

// A driver that tells which file it came from: each start as a service appends its process id to
// `pids`, then it becomes Debian's chromedriver in the same process.
std::string marking_driver(const std::filesystem::path& pids) {
  return "#!/bin/sh\ncase \"$1\" in --port=*) echo $$ >> '" + pids.string() + "' ;; esac\n"
         "exec /usr/bin/chromedriver \"$@\"\n";
}

std::set<pid_t> pids_in(const std::filesystem::path& file) {
  std::set<pid_t> pids;
  std::ifstream in(file);
  for (pid_t pid = 0; in >> pid;) pids.insert(pid);
  return pids;
}

std::string proc_text(pid_t pid, const char* what) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + what, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool alive(pid_t pid) {
  const auto stat = proc_text(pid, "stat");
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// The browser processes of the program's window (their command line names its profile folder),
// each with the process that started it.
std::map<pid_t, pid_t> window_browsers(const std::filesystem::path& temp) {
  std::map<pid_t, pid_t> browsers;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    const auto cmdline = proc_text(pid, "cmdline");
    if (cmdline.find(temp.string()) == std::string::npos || cmdline.find("Profile#main") == std::string::npos) continue;
    const auto stat = proc_text(pid, "stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos || !alive(pid)) continue;
    pid_t parent = 0;
    std::sscanf(stat.c_str() + close + 2, "%*c %d", &parent);
    browsers[pid] = parent;
  }
  return browsers;
}

// The drivers that started the window's browser (its main process's parent).
std::set<pid_t> window_drivers(const std::filesystem::path& temp) {
  const auto browsers = window_browsers(temp);
  std::set<pid_t> drivers;
  for (const auto& [pid, parent] : browsers)
    if (!browsers.contains(parent)) drivers.insert(parent);
  return drivers;
}

// One installation of the program: its working, data and temporary folders, a port of its own,
// and the download source's addresses.
class DriverUpdateProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(work_ / "config.json", "{\"port\": " + std::to_string(port_) + "}");
    write_file(work_ / "ca.pem", pki_.ca_cert);
    std::filesystem::create_directories(work_ / "driver");
    env_ = {{"APPDATA", data_.path().string()},
            {"TEMP", temp_.path().string()},
            {"PATH", "/usr/bin:/bin"},
            {"KIOSDECK_CHROME_EXTRA_ARGS", TEST_BROWSER_ARGS},
            {"KIOSDECK_DRIVER_INDEX_URL", source_.index_url()},
            {"KIOSDECK_DRIVER_STORAGE_ORIGIN", source_.storage_origin()},
            {"KIOSDECK_DRIVER_TESTING_BUILDS_URL", source_.testing_builds_url()},
            {"KIOSDECK_CA_BUNDLE", (work_ / "ca.pem").string()}};
  }
  void TearDown() override {
    if (program_ && program_->wait_exit(0ms) == -1) {
      program_->send_signal(SIGINT);
      program_->wait_exit();
    }
  }

  void install_driver(const std::string& script) {
    write_file(driver(), script);
    std::filesystem::permissions(driver(), std::filesystem::perms::owner_all);
  }
  void start() {
    program_ = std::make_unique<ProgramRunner>(work_.path(), std::vector<std::string>{"silent"}, env_);
    ASSERT_TRUE(program_->wait_for_output("Ready on port " + std::to_string(port_), 60s)) << program_->output();
    ASSERT_TRUE(wait_until_answering(port(), 60s)) << program_->output();
  }
  // The browser's major version, as the program reads it.
  std::string browser_major() {
    const std::string version = call("GET", "/api/setting_chromedriver")["data"]["browser_version"];
    return version.substr(0, version.find('.'));
  }
  // Opening a browser and updating take a while on a loaded machine: a generous wait.
  Json call(const std::string& method, const std::string& target) {
    HttpConnection connection(port(), "127.0.0.1", 90s);
    if (!connection.send(method, target)) return Json();
    const auto reply = connection.read();
    if (!reply || reply->status != 200) return Json();
    return Json::parse(reply->body, nullptr, false);
  }

  std::uint16_t port() const { return static_cast<std::uint16_t>(port_); }
  std::filesystem::path driver() const { return work_ / "driver" / "chromedriver"; }
  std::filesystem::path archive() const { return work_ / "driver" / "chromedriver_linux64.zip"; }

  TempDir work_, data_, temp_;
  int port_ = free_port();
  TestPki pki_ = make_test_pki();
  DriverSourceFake source_{pki_.server_cert, pki_.server_key};
  std::map<std::string, std::string> env_;
  std::unique_ptr<ProgramRunner> program_;
};

TEST_F(DriverUpdateProgram, NextWindowRunsTheNewDriver) {
  FakeHttpServer seller;
  seller.on("GET", "/", FakeReply::text(200, "<!doctype html><title>Seller Centre</title>"));
  seller.on("GET", "/favicon.ico", FakeReply::text(404, ""));
  env_["KIOSDECK_SHOPEE_SELLER_ORIGIN"] = seller.origin();
  const auto old_pids = work_ / "old.pids";
  const auto new_pids = work_ / "new.pids";
  install_driver(marking_driver(old_pids));
  start();
  const std::string major = browser_major();
  const std::string release = major + ".0.1.2";
  source_.list({release});
  source_.serve_archive(DriverSourceFake::index_archive_path(release), zip_archive({{"chromedriver", marking_driver(new_pids)}}));

  ASSERT_EQ(call("GET", "/api/profile/1/switch_profile")["success"], true);
  const auto old_driver = window_drivers(temp_.path());
  ASSERT_EQ(old_driver.size(), 1u);
  ASSERT_TRUE(pids_in(old_pids).contains(*old_driver.begin())) << "the window runs on the old driver";

  // The window uses the old driver's service: it keeps it, and the seller is asked to restart.
  EXPECT_EQ(call("PUT", "/api/setting_chromedriver"), RESTART);
  EXPECT_TRUE(alive(*old_driver.begin()));
  EXPECT_EQ(call("GET", "/api/profile/1/switch_profile")["success"], true) << "the open window still works";
  EXPECT_EQ(window_drivers(temp_.path()), old_driver);

  // The seller closes the window; now nothing holds the old driver.
  for (const auto& [pid, parent] : window_browsers(temp_.path()))
    if (parent == *old_driver.begin()) ::kill(pid, SIGTERM);
  ASSERT_TRUE(eventually([&] { return window_browsers(temp_.path()).empty(); }, 20s));

  const Json updated = {{"success", true},
                        {"message", "Chromedriver berhasil diperbarui."},
                        {"data", {{"version", release}, {"browser_version", major}, {"need_update", false}}}};
  EXPECT_EQ(call("PUT", "/api/setting_chromedriver"), updated);
  EXPECT_TRUE(eventually([&] { return !alive(*old_driver.begin()); }, 10s)) << "the old driver's service is ended";

  ASSERT_EQ(call("GET", "/api/profile/1/switch_profile")["success"], true) << program_->output();
  const auto new_driver = window_drivers(temp_.path());
  ASSERT_EQ(new_driver.size(), 1u);
  EXPECT_TRUE(pids_in(new_pids).contains(*new_driver.begin())) << "the next window runs the new driver";
  EXPECT_FALSE(pids_in(old_pids).contains(*new_driver.begin()));
}

// A download in progress when the program is killed: the bytes never had the pending archive's
// name, and the next start sweeps them (and drops a pending archive that does not open, as an
// older program's unverified download would be).
TEST_F(DriverUpdateProgram, KillDuringTheDownloadLeavesNothingStartUpInstalls) {
  TlsTrickleServer storage(pki_.server_cert, pki_.server_key,
                           "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: 50000000\r\n"
                           "x-goog-hash: crc32c=AAAAAA==, md5=1B2M2Y8AsgTpgAmY7PhCfg==\r\n");
  env_["KIOSDECK_DRIVER_STORAGE_ORIGIN"] = storage.origin();
  install_driver("#!/bin/sh\necho 'ChromeDriver 92.0.4515.43 (test)'\n");
  start();
  source_.list({browser_major() + ".0.1.2"});

  HttpConnection update(port(), "127.0.0.1", 90s);
  ASSERT_TRUE(update.send("PUT", "/api/setting_chromedriver"));
  std::filesystem::path partial;
  ASSERT_TRUE(eventually(
      [&] {
        for (const auto& entry : std::filesystem::directory_iterator(work_ / "driver")) {
          const auto name = entry.path().filename().string();
          std::error_code ec;
          if (name.starts_with("chromedriver_linux64.zip.download-") && entry.file_size(ec) > 8192) partial = entry.path();
        }
        return !partial.empty();
      },
      30s))
      << program_->output();
  EXPECT_FALSE(std::filesystem::exists(archive())) << "the download never has the pending name";

  program_->send_signal(SIGKILL);
  ASSERT_EQ(program_->wait_exit(), 128 + SIGKILL);
  ASSERT_TRUE(std::filesystem::exists(partial)) << "the kill left the unfinished download";
  EXPECT_FALSE(std::filesystem::exists(archive()));
  std::filesystem::copy_file(partial, archive());

  start();
  EXPECT_FALSE(std::filesystem::exists(partial)) << "start-up sweeps the unfinished download";
  EXPECT_FALSE(std::filesystem::exists(archive())) << "a pending archive that does not open is dropped";
  EXPECT_FALSE(std::filesystem::exists(driver())) << "nothing unverified was installed";
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(work_ / "driver")) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{});
  EXPECT_EQ(storage.requests(), 1);
}

}  // namespace
