// The main browser window through the real program: the profile commands on their route, the
// window opened on a loopback seller site in headless Chromium, cookie capture into the session
// file that the status check then sends, and no browser or driver left after Ctrl+C or after a
// start-up cancelled during the browser probe.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "fakes/fake_http_server.h"
#include "fakes/shopee_seller_fake.h"
#include "pcookies/session_file.h"
#include "support/process_list.h"
#include "support/program_runner.h"
#include "support/standin_driver.h"
#include "support/temp_dir.h"
#include "support/test_browser.h"
#include "support/web_client.h"

using namespace kiosdeck::testing;
using namespace std::chrono_literals;
using json = nlohmann::json;

namespace {

const bool standin_driver = run_standin_driver_if_asked();

::testing::AssertionResult none_left(const TempDir& work, const TempDir& temp) {
  std::vector<std::string> left;
  for (int i = 0; i < 100; ++i) {
    left = processes_naming(work.path());
    for (auto& p : processes_naming(temp.path())) left.push_back(p);
    if (left.empty()) return ::testing::AssertionSuccess();
    std::this_thread::sleep_for(50ms);
  }
  auto failure = ::testing::AssertionFailure() << "still running:";
  for (const auto& p : left) failure << "\n  " << p;
  return failure;
}

// A seller page that sets a session cookie of its own, as a log-in would.
constexpr const char* SELLER_PAGE =
    "<!doctype html><title>Seller Centre</title><script>document.cookie = 'SPC_EC=from-window; path=/';</script>";
// The seller logs out: the seller centre ends its cookies.
constexpr const char* LOGGED_OUT_PAGE =
    "<!doctype html><title>Logged out</title><script>"
    "document.cookie = 'SPC_EC=; expires=Thu, 01 Jan 1970 00:00:00 GMT; path=/';</script>";
// Another site, on another host, with a cookie of its own.
constexpr const char* FOREIGN_PAGE =
    "<!doctype html><title>Elsewhere</title><script>document.cookie = 'foreign=yes; path=/';</script>";

// The page the program's window shows moves to `url` by itself, as a click of the seller would
// make it: a script run in the page through the window's DevTools port.
::testing::AssertionResult window_goes_to(std::uint16_t devtools, const std::string& url) {
  const auto list = http_request(devtools, "GET", "/json/list");
  if (!list || list->status != 200) return ::testing::AssertionFailure() << "no DevTools list";
  std::string socket;
  for (const auto& target : json::parse(list->body, nullptr, false))
    if (target.value("type", "") == "page") socket = target.value("webSocketDebuggerUrl", "");
  const auto path = socket.find("/devtools/");
  if (path == std::string::npos) return ::testing::AssertionFailure() << "no page in " << list->body;
  WsClient page;
  if (page.connect(devtools, socket.substr(path)) != 101) return ::testing::AssertionFailure() << "DevTools refused";
  page.write(json{{"id", 1}, {"method", "Runtime.evaluate"}, {"params", {{"expression", "location.href = " + json(url).dump()}}}}.dump());
  if (!page.read()) return ::testing::AssertionFailure() << "DevTools did not answer";
  return ::testing::AssertionSuccess();
}

class BrowserWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shopee_ = new ShopeeSellerFake();
    shopee_->server().on("GET", "/", FakeReply::text(200, SELLER_PAGE));
    shopee_->server().on("GET", "/favicon.ico", FakeReply::text(404, ""));
    shopee_->server().on("GET", "/logged-out", FakeReply::text(200, LOGGED_OUT_PAGE));
    foreign_ = new FakeHttpServer();
    foreign_->on("GET", "/", FakeReply::text(200, FOREIGN_PAGE));
    foreign_->on("GET", "/favicon.ico", FakeReply::text(404, ""));
    devtools_ = free_port();
    work_ = new TempDir();
    data_ = new TempDir();
    temp_ = new TempDir();
    port_ = free_port();
    write_file(*work_ / "config.json", "{\"port\": " + std::to_string(port_) + "}");
    std::filesystem::create_directories(*work_ / "driver");
    std::filesystem::create_symlink("/usr/bin/chromedriver", *work_ / "driver" / "chromedriver");
    program_ = new ProgramRunner(work_->path(), {"silent"},
                                 {{"APPDATA", data_->path().string()},
                                  {"TEMP", temp_->path().string()},
                                  {"PATH", "/usr/bin:/bin"},
                                  {"KIOSDECK_CHROME_EXTRA_ARGS", std::string(TEST_BROWSER_ARGS) +
                                                                     " --remote-debugging-port=" + std::to_string(devtools_)},
                                  {"KIOSDECK_SHOPEE_SELLER_ORIGIN", shopee_->origin()}});
    if (!program_->wait_for_output("Ready on port " + std::to_string(port_), 60s)) ADD_FAILURE() << program_->output();
    for (int i = 0; i < 500 && !http_request(port(), "GET", "/api/bot/status"); ++i) std::this_thread::sleep_for(20ms);
  }
  static void TearDownTestSuite() {
    if (program_->wait_exit(0ms) == -1) {
      program_->send_signal(SIGINT);
      program_->wait_exit();
    }
    delete program_;
    delete shopee_;
    delete foreign_;
    delete work_;
    delete data_;
    delete temp_;
  }
  static std::uint16_t port() { return static_cast<std::uint16_t>(port_); }
  // Opening a browser on a loaded machine takes a while: a generous wait for every answer.
  static json call(const std::string& method, const std::string& target, const std::string& body = {}) {
    HttpConnection connection(port(), "127.0.0.1", 90s);
    if (!connection.send(method, target, {}, body)) return json();
    const auto reply = connection.read();
    if (!reply || reply->status != 200) return json();
    return json::parse(reply->body, nullptr, false);
  }
  static std::filesystem::path session_file(int id) {
    return *data_ / "KiosDeck" / "Sessions" / ("session_" + std::to_string(id) + ".kds");
  }

  // The profile's session file as the program reads it, once it satisfies `wanted` (or the last).
  template <typename Wanted>
  static json session_once(int id, Wanted wanted, std::chrono::milliseconds limit = 10s) {
    json cookies;
    for (const auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
      cookies = call("GET", "/api/profile/" + std::to_string(id) + "/print_cookies");
      if (wanted(cookies)) break;
      std::this_thread::sleep_for(100ms);
    }
    return cookies;
  }
  static bool holds(const json& cookies, const std::string& name) {
    if (cookies["success"] != true) return false;
    for (const auto& c : cookies["data"])
      if (c["name"] == name) return true;
    return false;
  }
  // A foreign site: the "parent domain" of the loopback seller is its host alone, so localhost is another site.
  static std::string foreign_origin() { return "http://localhost:" + std::to_string(foreign_->port()); }

  static ShopeeSellerFake* shopee_;
  static FakeHttpServer* foreign_;
  static TempDir *work_, *data_, *temp_;
  static int port_;
  static int devtools_;
  static ProgramRunner* program_;
};
ShopeeSellerFake* BrowserWindow::shopee_ = nullptr;
FakeHttpServer* BrowserWindow::foreign_ = nullptr;
int BrowserWindow::devtools_ = 0;
TempDir* BrowserWindow::work_ = nullptr;
TempDir* BrowserWindow::data_ = nullptr;
TempDir* BrowserWindow::temp_ = nullptr;
int BrowserWindow::port_ = 0;
ProgramRunner* BrowserWindow::program_ = nullptr;

TEST_F(BrowserWindow, CommandAnswersBeforeAnyWindow) {
  call("PUT", "/api/profiles/3", R"({"IsActive": 0})");
  write_file(session_file(2), "not a session file");
  using ordered = nlohmann::ordered_json;
  const ordered inactive = {{"success", false}, {"message", "Profile tidak aktif!"}};
  struct Case {
    std::string target;
    ordered answer;
  };
  const std::vector<Case> cases = {
      {"/api/profile/99/print_cookies", {{"success", false}, {"message", "ID Not Found!"}}},
      {"/api/profile//switch_profile", {{"success", false}, {"message", "ID Not Found!"}}},
      {"/api/profile/3/print_cookies", inactive},
      {"/api/profile/3/switch_profile", inactive},
      {"/api/profile/3/anything", inactive},
      {"/api/profile/1/", {{"success", false}, {"Message", "#1 Unknwon Command: "}}},
      {"/api/profile/1/open-it", {{"success", false}, {"Message", "#1 Unknwon Command: open-it"}}},
      {"/api/profile/1/print_cookies", {{"success", false}, {"message", "Cookie file not found"}}},
      {"/api/profile/2/print_cookies", {{"success", false}, {"message", "Read Cookies Error"}}},
      {"/api/system/main_process_status",
       {{"success", false},
        {"data", {{"active_profile", nullptr}, {"capture_cookies", true}, {"auto_login_running", false}}}}},
  };
  for (const auto& c : cases) {
    const auto reply = http_request(port(), "GET", c.target);
    ASSERT_TRUE(reply) << c.target;
    EXPECT_EQ(reply->status, 200) << c.target;
    // The exact text, key order included.
    EXPECT_EQ(ordered::parse(reply->body).dump(), c.answer.dump()) << c.target;
  }
  EXPECT_EQ(call("GET", "/api/profile/1/refresh_status")["success"], false);
  const auto options = http_request(port(), "OPTIONS", "/api/profile/1/switch_profile");
  ASSERT_TRUE(options);
  EXPECT_EQ(options->header("Access-Control-Allow-Methods"), "GET");
  EXPECT_EQ(http_request(port(), "POST", "/api/profile/1/switch_profile")->status, 405);
}

TEST_F(BrowserWindow, ALogInInTheWindowBecomesTheSessionTheCheckSends) {
  std::filesystem::remove(session_file(1));
  const json opened = call("GET", "/api/profile/1/switch_profile");
  ASSERT_EQ(opened, (json{{"success", true}, {"data", {{"current_profile_id", 1}}}})) << opened.dump();
  const json status = call("POST", "/api/system/main_process_status");
  EXPECT_EQ(status["data"]["active_profile"]["Id"], 1) << status.dump();
  EXPECT_EQ(status["data"]["capture_cookies"], true);

  // Within about two seconds the capture has written what the page set.
  json cookies;
  for (int i = 0; i < 60; ++i) {
    cookies = call("GET", "/api/profile/1/print_cookies");
    if (cookies["success"] == true) break;
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_EQ(cookies["success"], true) << cookies.dump();
  ASSERT_EQ(cookies["data"].size(), 1u) << cookies.dump();
  EXPECT_EQ(cookies["data"][0]["name"], "SPC_EC");
  EXPECT_EQ(cookies["data"][0]["value"], "from-window");

  // The bot's check sends it to the seller.
  shopee_->server().clear_records();
  const json refreshed = call("GET", "/api/profile/1/refresh_status");
  EXPECT_EQ(refreshed["success"], true) << refreshed.dump();
  EXPECT_EQ(refreshed["data"]["Id"], 1);
  bool sent = false;
  for (const auto& r : shopee_->server().requests())
    if (r.header("Cookie").value_or("").find("SPC_EC=from-window") != std::string::npos) sent = true;
  EXPECT_TRUE(sent);
}

TEST_F(BrowserWindow, AnotherSiteInTheWindowLeavesTheSessionAsItWas) {
  ASSERT_EQ(call("GET", "/api/profile/1/switch_profile")["success"], true);
  ASSERT_TRUE(holds(session_once(1, [](const json& c) { return holds(c, "SPC_EC"); }), "SPC_EC"));

  // The seller opens another site in the window: a second of ticks and more write nothing.
  foreign_->clear_records();
  ASSERT_TRUE(window_goes_to(devtools_, foreign_origin() + "/"));
  for (int i = 0; i < 100 && foreign_->paths().empty(); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_FALSE(foreign_->paths().empty()) << "the window never showed the other site";
  const auto end = std::chrono::steady_clock::now() + 2500ms;
  while (std::chrono::steady_clock::now() < end) {
    const json cookies = call("GET", "/api/profile/1/print_cookies");
    ASSERT_TRUE(holds(cookies, "SPC_EC") && !holds(cookies, "foreign")) << cookies.dump();
    std::this_thread::sleep_for(100ms);
  }

  // Back on the seller centre, a log-out is captured: the session is empty.
  ASSERT_TRUE(window_goes_to(devtools_, shopee_->origin() + "/logged-out"));
  const json after = session_once(1, [](const json& c) { return c["success"] == true && c["data"].empty(); });
  EXPECT_EQ(after, (json{{"success", true}, {"data", json::array()}})) << after.dump();
}

TEST_F(BrowserWindow, ConcurrentSwitchesEachAnswerTheirOwnProfile) {
  const json added = call("POST", "/api/profiles", R"({"Name": "Toko Kedua", "Type": "shopee"})");
  ASSERT_TRUE(added.contains("Id")) << added.dump();
  const int second = added["Id"].get<int>();
  for (int round = 0; round < 2; ++round) {
    json first_answer, second_answer;
    std::thread a([&] { first_answer = call("GET", "/api/profile/1/switch_profile"); });
    std::thread b([&] { second_answer = call("GET", "/api/profile/" + std::to_string(second) + "/switch_profile"); });
    a.join();
    b.join();
    EXPECT_EQ(first_answer["data"]["current_profile_id"], 1) << first_answer.dump();
    EXPECT_EQ(second_answer["data"]["current_profile_id"], second) << second_answer.dump();
  }
}

TEST_F(BrowserWindow, CtrlCEndsTheWindowAndTheDriver) {
  ASSERT_EQ(call("GET", "/api/profile/1/switch_profile")["success"], true);
  ASSERT_FALSE(processes_naming(temp_->path()).empty());  // the window's Chrome runs on its folder
  const auto began = std::chrono::steady_clock::now();
  program_->send_signal(SIGINT);
  EXPECT_EQ(program_->wait_exit(), 0) << program_->output();
  EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
  EXPECT_NE(program_->output().find("exit success"), std::string::npos);
  EXPECT_TRUE(none_left(*work_, *temp_));
}

// Ctrl+C while the start-up probe waits for the browser: nothing of the probe stays running.
TEST(StartupProbe, CtrlCCancelsStartUpAndEndsTheProbe) {
  struct Case {
    const char* name;
    std::filesystem::path driver;
    const char* standin_mode;
  };
  const std::vector<Case> cases = {
      {"driver that never answers", std::filesystem::read_symlink("/proc/self/exe"), "silent"},
      {"real driver", "/usr/bin/chromedriver", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir work, data, temp;
    write_file(work / "config.json", "{\"port\": " + std::to_string(free_port()) + "}");
    std::filesystem::create_directories(work / "driver");
    std::filesystem::create_symlink(c.driver, work / "driver" / "chromedriver");
    std::map<std::string, std::string> env{{"APPDATA", data.path().string()},
                                           {"TEMP", temp.path().string()},
                                           {"PATH", "/usr/bin:/bin"}};
    if (c.standin_mode) env[STANDIN_DRIVER_VARIABLE] = c.standin_mode;
    ProgramRunner program(work.path(), {"silent"}, env);
    // The probe is under way once its driver runs, and (real driver) its browser on its folder.
    bool probing = false;
    for (int i = 0; i < 400 && !probing; ++i) {
      probing = !processes_naming(work.path()).empty() && (c.standin_mode || !processes_naming(temp.path()).empty());
      if (!probing) std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(probing) << program.output();
    program.send_signal(SIGINT);
    EXPECT_EQ(program.wait_exit(20s), 1) << program.output();
    EXPECT_NE(program.output().find("\n[Canceled]\n\n"), std::string::npos) << program.output();
    EXPECT_EQ(program.output().find("Ready on port"), std::string::npos) << program.output();
    EXPECT_TRUE(none_left(work, temp));
  }
}

}  // namespace
