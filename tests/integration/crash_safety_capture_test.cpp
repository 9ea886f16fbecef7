// The real program killed with SIGKILL while the main window's cookie capture writes a session file
// every second (headless Chromium through ChromeDriver, on a seller page that keeps renewing its
// cookies). After every kill the session file reads back whole, never older than before, and the
// next start sweeps what the interrupted save left. A kill with the window open also ends the
// window's driver and browser at once, and a browser an earlier run left on the window's folder is
// ended by the next start, while a Chromium of another folder lives on.
//
// KIOSDECK_CRASH_SEED replays the kill delays; KIOSDECK_CAPTURE_KILLS changes their number (10).

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "pcookies/cookie_json.h"
#include "fakes/fake_http_server.h"
#include "pcookies/session_file.h"
#include "platform/browser_profile_lock.h"
#include "platform/process.h"
#include "support/log_records.h"
#include "support/eventually.h"
#include "support/process_list.h"
#include "support/program_runner.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"
#include "support/test_browser.h"
#include "support/web_client.h"

using namespace kiosdeck::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

constexpr int COOKIES = 3;
constexpr std::size_t FILLER = 500;

// Every 50 ms the page renews its cookies; each value is "g<time>-" and the time's digits repeated to
// a fixed length, so a value that was cut or pieced together does not check out.
const std::string SELLER_PAGE =
    "<!doctype html><title>Seller Centre</title><script>\n"
    "function renew() {\n"
    "  var stamp = String(Date.now()), value = 'g' + stamp + '-';\n"
    "  while (value.length < " + std::to_string(FILLER) + ") value += stamp;\n"
    "  for (var i = 0; i < " + std::to_string(COOKIES) + "; ++i) document.cookie = 'kdgen' + i + '=' + value + '; path=/';\n"
    "}\n"
    "renew(); setInterval(renew, 50);\n"
    "</script>";

// The stamp of a whole value, or nothing.
std::optional<std::int64_t> stamp_of(const std::string& value) {
  const auto dash = value.find('-');
  if (value.empty() || value[0] != 'g' || dash == std::string::npos || dash < 2) return std::nullopt;
  const std::string stamp = value.substr(1, dash - 1);
  if (stamp.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  std::string expected = "g" + stamp + "-";
  while (expected.size() < FILLER) expected += stamp;
  if (value != expected) return std::nullopt;
  return std::stoll(stamp);
}

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::stoull(text) : fallback;
}

class CaptureCrash : public ::testing::Test {
 protected:
  CaptureCrash() {
    seller_.on("GET", "/", FakeReply::text(200, SELLER_PAGE));
    seller_.on("GET", "/favicon.ico", FakeReply::text(404, ""));
    write_file(work_ / "config.json", "{\"port\": " + std::to_string(port_) + "}");
    fs::create_directories(work_ / "driver");
    fs::create_symlink("/usr/bin/chromedriver", work_ / "driver" / "chromedriver");
  }
  ~CaptureCrash() override { end_leftovers(); }

  std::uint16_t port() const { return static_cast<std::uint16_t>(port_); }
  fs::path session_file() const { return sessions_ / "session_1.kds"; }

  std::unique_ptr<ProgramRunner> start() {
    auto program = std::make_unique<ProgramRunner>(work_.path(), std::vector<std::string>{"silent"},
                                                   std::map<std::string, std::string>{
                                                       {"APPDATA", data_.path().string()},
                                                       {"TEMP", temp_.path().string()},
                                                       {"PATH", "/usr/bin:/bin"},
                                                       {"KIOSDECK_CHROME_EXTRA_ARGS", TEST_BROWSER_ARGS},
                                                       {"KIOSDECK_SHOPEE_SELLER_ORIGIN", seller_.origin()}});
    if (!program->wait_for_output("Ready on port " + std::to_string(port_), 90s)) {
      ADD_FAILURE() << "the program did not start:\n" << program->output();
      return nullptr;
    }
    if (wait_until_answering(port())) return program;
    ADD_FAILURE() << "the program does not answer:\n" << program->output();
    return nullptr;
  }

  json call(const std::string& target) {
    HttpConnection connection(port(), "127.0.0.1", 90s);
    if (!connection.send("GET", target)) return json();
    const auto reply = connection.read();
    if (!reply || reply->status != 200) return json();
    return json::parse(reply->body, nullptr, false);
  }

  // The browser and driver of a killed program, ended one by one by their ids.
  void end_leftovers() {
    for (int round = 0; round < 200; ++round) {
      auto left = pids_naming(temp_.path());
      for (const pid_t pid : pids_naming(work_.path())) left.push_back(pid);
      if (left.empty()) return;
      for (const pid_t pid : left) ::kill(pid, SIGKILL);
      std::this_thread::sleep_for(50ms);
    }
  }

  std::vector<std::string> temp_files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(sessions_)) {
      const std::string name = entry.path().filename().string();
      if (name.find(".kds.tmp-") != std::string::npos) names.push_back(name);
    }
    return names;
  }

  fs::path window_folder() const { return temp_ / "KiosDeck" / "BrowserProfiles" / "Chrome" / "Profile#main"; }

  // A headless Chromium of its own on `folder`, once it holds the folder.
  static std::optional<kiosdeck::platform::ChildProcess> chromium_on(const fs::path& folder) {
    fs::create_directories(folder);
    auto browser = kiosdeck::platform::ChildProcess::start(
        {"/usr/bin/chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--user-data-dir=" + folder.string(), "about:blank"});
    for (int i = 0; browser && i < 600 && !kiosdeck::platform::browser_profile_in_use(folder); ++i)
      std::this_thread::sleep_for(50ms);
    if (!browser || !kiosdeck::platform::browser_profile_in_use(folder)) return std::nullopt;
    return browser;
  }

  FakeHttpServer seller_;
  TempDir work_, data_, temp_, other_;
  fs::path sessions_ = data_.path() / "KiosDeck" / "Sessions";
  int port_ = free_port();
};

TEST_F(CaptureCrash, SigkillWhileTheCaptureWritesTheSessionLeavesItWhole) {
  const std::uint64_t seed =
      env_number("KIOSDECK_CRASH_SEED", static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  const std::uint64_t kills = env_number("KIOSDECK_CAPTURE_KILLS", 10);
  std::cout << "[ capture ] seed " << seed << " (replay with KIOSDECK_CRASH_SEED=" << seed << "), " << kills << " kills" << std::endl;
  std::mt19937_64 random(seed);
  std::int64_t last_stamp = 0;
  int rewritten = 0;
  std::vector<std::string> stale;
  const auto began = std::chrono::steady_clock::now();

  for (std::uint64_t kill = 1; kill <= kills; ++kill) {
    const std::string when = "kill " + std::to_string(kill) + " (seed " + std::to_string(seed) + ")";
    auto program = start();
    ASSERT_TRUE(program) << when;
    for (const auto& name : stale) EXPECT_FALSE(fs::exists(sessions_ / name)) << when << ": not swept: " << name;

    const json opened = call("/api/profile/1/switch_profile");
    ASSERT_EQ(opened["success"], true) << when << ": " << opened.dump() << "\n" << program->output();
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(300, 2500)(random)));
    program->send_signal(SIGKILL);
    ASSERT_EQ(program->wait_exit(), 128 + SIGKILL) << when;
    program.reset();
    end_leftovers();

    if (!fs::exists(session_file())) continue;  // killed before the first capture
    SCOPED_TRACE(when);
    kiosdeck::pcookies::CookieList cookies;
    try {
      cookies = kiosdeck::pcookies::read_cookies(session_file());
    } catch (const std::exception& error) {
      FAIL() << "unreadable session file: " << error.what();
    }
    std::int64_t newest = 0;
    int found = 0;
    for (const auto& cookie : cookies) {
      const std::string name(cookie.name());
      if (name.rfind("kdgen", 0) != 0) continue;
      ++found;
      const auto stamp = stamp_of(std::string(cookie.value()));
      ASSERT_TRUE(stamp) << "a damaged value: " << kiosdeck::pcookies::cookie_to_json(cookie).dump().substr(0, 200);
      newest = std::max(newest, *stamp);
    }
    EXPECT_EQ(found, COOKIES) << kiosdeck::pcookies::cookies_to_json(cookies).dump().substr(0, 400);
    EXPECT_GE(newest, last_stamp) << "the file went back to an older session";
    rewritten += newest > last_stamp ? 1 : 0;
    last_stamp = std::max(last_stamp, newest);
    stale = temp_files();
  }

  auto program = start();
  ASSERT_TRUE(program);
  for (const auto& name : stale) EXPECT_FALSE(fs::exists(sessions_ / name)) << "not swept: " << name;
  program->send_signal(SIGINT);
  EXPECT_EQ(program->wait_exit(), 0) << program->output();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began).count();
  std::cout << "[ capture ] " << kills << " kills in " << seconds << " s; the capture had written a newer session before "
            << rewritten << " of them" << std::endl;
  EXPECT_GT(rewritten, 0) << "no kill came after a capture";
}

// Kills with the window open: the driver dies with the program at once, its browser with it, and
// each next start opens the window on the same folder.
TEST_F(CaptureCrash, SigkillWithTheWindowOpenEndsItsDriverAndBrowserAndTheNextStartReopensTheFolder) {
  const auto unrelated = chromium_on(other_ / "profile");
  ASSERT_TRUE(unrelated) << "cannot start a Chromium of another folder";
  constexpr int ROUNDS = 3;
  for (int round = 1; round <= ROUNDS; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    auto program = start();
    ASSERT_TRUE(program);
    const json opened = call("/api/profile/1/switch_profile");
    ASSERT_EQ(opened["success"], true) << opened.dump() << "\n" << program->output();
    ASSERT_FALSE(pids_naming(work_.path()).empty()) << "no driver";
    ASSERT_TRUE(kiosdeck::platform::browser_profile_in_use(window_folder())) << "no window";

    program->send_signal(SIGKILL);
    ASSERT_EQ(program->wait_exit(), 128 + SIGKILL);
    EXPECT_TRUE(eventually([&] { return pids_naming(work_.path()).empty(); }, 2s)) << "the driver lives on";
    EXPECT_TRUE(eventually([&] { return pids_naming(temp_.path()).empty(); }, 3s)) << "the browser lives on";
    end_leftovers();
  }
  auto program = start();
  ASSERT_TRUE(program);
  const json opened = call("/api/profile/1/switch_profile");
  EXPECT_EQ(opened["success"], true) << opened.dump();
  program->send_signal(SIGINT);
  EXPECT_EQ(program->wait_exit(), 0) << program->output();
  EXPECT_TRUE(kiosdeck::platform::browser_profile_in_use(other_ / "profile")) << "another folder's Chromium was ended";
}

// A browser still holding the window's folder from an earlier run (one that the kill could not end,
// for instance when its guard was killed too) is ended at the next start, before the window is
// needed; a Chromium of another folder is not.
TEST_F(CaptureCrash, TheNextStartEndsABrowserLeftOnTheWindowFolder) {
  auto leftover = chromium_on(window_folder());
  ASSERT_TRUE(leftover) << "cannot start a browser on the window's folder";
  const auto unrelated = chromium_on(other_ / "profile");
  ASSERT_TRUE(unrelated) << "cannot start a Chromium of another folder";

  auto program = start();
  ASSERT_TRUE(program);
  EXPECT_TRUE(eventually([&] { return !leftover->running(); }, 5s)) << "the leftover browser still runs";
  const json opened = call("/api/profile/1/switch_profile");
  EXPECT_EQ(opened, (json{{"success", true}, {"data", {{"current_profile_id", 1}}}})) << program->output();
  EXPECT_TRUE(kiosdeck::platform::browser_profile_in_use(other_ / "profile")) << "another folder's Chromium was ended";
  EXPECT_NE(read_file(work_ / "kiosdeck.log").find("Ended the browser an earlier run left on"), std::string::npos);
  program->send_signal(SIGINT);
  EXPECT_EQ(program->wait_exit(), 0) << program->output();
}

// The sessions disk is full while the capture writes every second: the old file stays whole, the
// error is logged once and not on every tick, the program keeps serving; once the file has been
// written again, a new failure is logged again, once.
TEST_F(CaptureCrash, FullDiskLogsTheFailingFileOnceUntilItIsWrittenAgain) {
  fs::create_directories(sessions_);
  SmallDisk disk(sessions_, "96k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs over the sessions folder: " << disk.error();
  kiosdeck::pcookies::SessionCookie old_cookie = kiosdeck::pcookies::SessionCookie();
  old_cookie["domain"] = "127.0.0.1";
  old_cookie["name"] = "SPC_OLD";
  old_cookie["path"] = "/";
  old_cookie["value"] = "old-session";
  kiosdeck::pcookies::save_cookies(session_file(), {old_cookie});
  fill_up(sessions_ / "filler");

  auto program = start();
  ASSERT_TRUE(program);
  ASSERT_EQ(call("/api/profile/1/switch_profile")["success"], true) << program->output();
  const auto failures = [&] { return count_of(read_file(work_ / "kiosdeck.log"), "\tERROR\tError save cookies: "); };
  for (int i = 0; i < 600 && failures() == 0; ++i) std::this_thread::sleep_for(50ms);
  std::this_thread::sleep_for(4s);  // four more capture ticks, each failing
  EXPECT_EQ(failures(), 1U) << read_file(work_ / "kiosdeck.log");
  EXPECT_EQ(kiosdeck::pcookies::read_cookies(session_file()), kiosdeck::pcookies::CookieList{old_cookie});
  EXPECT_EQ(temp_files(), std::vector<std::string>{});
  const auto profiles = http_request(port(), "GET", "/api/profiles");
  EXPECT_TRUE(profiles && profiles->status == 200);

  // Room again: the capture writes the window's session; a full disk after that is news again.
  fs::remove(sessions_ / "filler");
  const auto captured = [&] {
    try {
      const auto cookies = kiosdeck::pcookies::read_cookies(session_file());
      return std::any_of(cookies.begin(), cookies.end(), [](const auto& c) { return c.name() == "kdgen0"; });
    } catch (const std::exception&) {
      return false;
    }
  };
  for (int i = 0; i < 200 && !captured(); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(captured());
  fill_up(sessions_ / "filler");
  for (int i = 0; i < 200 && failures() < 2; ++i) std::this_thread::sleep_for(50ms);
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(failures(), 2U) << read_file(work_ / "kiosdeck.log");

  program->send_signal(SIGINT);
  EXPECT_EQ(program->wait_exit(), 0) << program->output();
}

}  // namespace
