// The browser window through the real program with profiles behind loopback tinyproxies: the
// window of a proxied profile reaches the seller site through its proxy, the proxy's password
// shows up on no command line, in no log and in no answer, a switch restarts the window only for
// another proxy, and with browser storage kept apart each profile's window has its own local
// storage, whose folder goes with the profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "fakes/fake_http_server.h"
#include "fakes/shopee_seller_fake.h"
#include "platform/browser_profile_lock.h"
#include "support/loopback_proxies.h"
#include "support/program_runner.h"
#include "support/temp_dir.h"
#include "support/test_browser.h"
#include "support/web_client.h"

using namespace kiosdeck::testing;
using namespace std::chrono_literals;
using json = nlohmann::json;

namespace {

constexpr const char* SELLER_PAGE = "<!doctype html><title>Seller Centre</title>";

bool any_command_line_holds(const std::string& text) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (cmdline.find(text) != std::string::npos) return true;
  }
  return false;
}

// A script's value in the page the window shows, through the window's DevTools port.
json evaluate_in_window(std::uint16_t devtools, const std::string& expression) {
  const auto list = http_request(devtools, "GET", "/json/list");
  if (!list || list->status != 200) return "no DevTools list";
  std::string socket;
  for (const auto& target : json::parse(list->body, nullptr, false))
    if (target.value("type", "") == "page") socket = target.value("webSocketDebuggerUrl", "");
  const auto path = socket.find("/devtools/");
  if (path == std::string::npos) return "no page";
  WsClient page;
  if (page.connect(devtools, socket.substr(path)) != 101) return "DevTools refused";
  page.write(json{{"id", 1}, {"method", "Runtime.evaluate"}, {"params", {{"expression", expression}, {"returnByValue", true}}}}.dump());
  const auto answer = page.read();
  if (!answer) return "DevTools did not answer";
  return json::parse(*answer, nullptr, false)["result"]["result"].value("value", json());
}

class WindowProxy : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shopee_ = new ShopeeSellerFake();
    shopee_->server().on("GET", "/", FakeReply::text(200, SELLER_PAGE));
    shopee_->server().on("GET", "/favicon.ico", FakeReply::text(404, ""));
    work_ = new TempDir();
    data_ = new TempDir();
    temp_ = new TempDir();
    std::filesystem::create_directories(*work_ / "proxy-a");
    std::filesystem::create_directories(*work_ / "proxy-b");
    first_proxy_ = new Tinyproxy(*work_ / "proxy-a", "penjual", "Sandi-Pertama-81");
    second_proxy_ = new Tinyproxy(*work_ / "proxy-b", "penjual", "Sandi-Kedua-27");
    devtools_ = free_port();
    port_ = free_port();
    write_file(*work_ / "config.json", "{\"port\": " + std::to_string(port_) + "}");
    std::filesystem::create_directories(*work_ / "driver");
    std::filesystem::create_symlink("/usr/bin/chromedriver", *work_ / "driver" / "chromedriver");
    program_ = new ProgramRunner(
        work_->path(), {"silent", "dbglog"},
        {{"APPDATA", data_->path().string()},
         {"TEMP", temp_->path().string()},
         {"PATH", "/usr/bin:/bin"},
         {"KIOSDECK_CHROME_EXTRA_ARGS", std::string(TEST_BROWSER_ARGS) + " --proxy-bypass-list=<-loopback>" +
                                            " --remote-debugging-port=" + std::to_string(devtools_)},
         {"KIOSDECK_SHOPEE_SELLER_ORIGIN", shopee_->origin()}});
    if (!program_->wait_for_output("Ready on port " + std::to_string(port_), 60s)) ADD_FAILURE() << program_->output();
    for (int i = 0; i < 500 && !http_request(port(), "GET", "/api/bot/status"); ++i) std::this_thread::sleep_for(20ms);
  }
  static void TearDownTestSuite() {
    program_->send_signal(SIGINT);
    program_->wait_exit();
    delete program_;
    delete first_proxy_;
    delete second_proxy_;
    delete shopee_;
    delete work_;
    delete data_;
    delete temp_;
  }
  static std::uint16_t port() { return static_cast<std::uint16_t>(port_); }
  static json call(const std::string& method, const std::string& target, const std::string& body = {}) {
    HttpConnection connection(port(), "127.0.0.1", 120s);
    if (!connection.send(method, target, {}, body)) return json();
    const auto reply = connection.read();
    if (!reply || reply->status != 200) return json();
    answers_ += reply->body;
    return json::parse(reply->body, nullptr, false);
  }
  static int add_shop(const std::string& name, const std::string& proxy) {
    const json added = call("POST", "/api/profiles", json{{"Name", name}, {"Type", "shopee"}}.dump());
    const int id = added.value("Id", 0);
    if (!proxy.empty()) {
      const json stored = call("PUT", "/api/proxies/" + std::to_string(id), json{{"proxy", proxy}}.dump());
      EXPECT_EQ(stored["success"], true) << stored.dump();
    }
    return id;
  }
  static json show(int id) { return call("GET", "/api/profile/" + std::to_string(id) + "/switch_profile"); }
  static std::filesystem::path chrome_folder(const std::string& name) {
    return *temp_ / "KiosDeck" / "BrowserProfiles" / "Chrome" / name;
  }
  // The window's browser process: the holder of its folder's lock.
  static pid_t window_pid(const std::string& folder = "Profile#main") {
    return kiosdeck::platform::browser_profile_lock_holder(chrome_folder(folder)).value_or(0);
  }
  // How many requests for the seller page the proxy has carried.
  static std::size_t carried_pages(const Tinyproxy& proxy) {
    const std::string page = shopee_->origin() + "/ ";
    const auto lines = proxy.requests();
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(page) != std::string::npos; }));
  }

  static ShopeeSellerFake* shopee_;
  static Tinyproxy *first_proxy_, *second_proxy_;
  static TempDir *work_, *data_, *temp_;
  static int port_, devtools_;
  static ProgramRunner* program_;
  static std::string answers_;  // every answer body the tests read
};
ShopeeSellerFake* WindowProxy::shopee_ = nullptr;
Tinyproxy* WindowProxy::first_proxy_ = nullptr;
Tinyproxy* WindowProxy::second_proxy_ = nullptr;
TempDir* WindowProxy::work_ = nullptr;
TempDir* WindowProxy::data_ = nullptr;
TempDir* WindowProxy::temp_ = nullptr;
int WindowProxy::port_ = 0;
int WindowProxy::devtools_ = 0;
ProgramRunner* WindowProxy::program_ = nullptr;
std::string WindowProxy::answers_;

TEST_F(WindowProxy, TheWindowGoesThroughEachProfilesProxyAndRestartsOnlyForAnother) {
  const int first = add_shop("Toko Proxy A", first_proxy_->url());
  const int same = add_shop("Toko Proxy A juga", first_proxy_->url());
  const int second = add_shop("Toko Proxy B", second_proxy_->url());
  const int direct = add_shop("Toko Langsung", "");

  struct Step {
    int profile;
    Tinyproxy* proxy;  // nothing: direct
    bool restarts;
  };
  const std::vector<Step> steps = {
      {first, first_proxy_, true}, {same, first_proxy_, false}, {second, second_proxy_, true},
      {direct, nullptr, true},     {1, nullptr, false},         {first, first_proxy_, true},
  };
  pid_t before = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE("profile " + std::to_string(step.profile));
    shopee_->server().clear_records();
    std::map<const Tinyproxy*, std::size_t> carried_before;
    for (const auto* proxy : {first_proxy_, second_proxy_}) carried_before[proxy] = carried_pages(*proxy);
    const json shown = show(step.profile);
    ASSERT_EQ(shown["success"], true) << shown.dump();
    EXPECT_FALSE(shopee_->server().paths().empty());
    // Through the profile's proxy and no other; the direct profile through none.
    for (const auto* proxy : {first_proxy_, second_proxy_})
      EXPECT_EQ(carried_pages(*proxy) > carried_before[proxy], proxy == step.proxy) << proxy->log();
    const pid_t now = window_pid();
    ASSERT_NE(now, 0);
    if (before != 0) EXPECT_EQ(now != before, step.restarts);
    before = now;
  }

  for (const auto* proxy : {first_proxy_, second_proxy_}) {
    EXPECT_FALSE(any_command_line_holds(proxy->password()));
    EXPECT_EQ(read_file(*work_ / "kiosdeck.log").find(proxy->password()), std::string::npos);
    call("GET", "/api/system/main_process_status");
    call("GET", "/api/profiles");
    call("GET", "/api/proxies");
    EXPECT_EQ(answers_.find(proxy->password()), std::string::npos);
  }
}

TEST_F(WindowProxy, KeptApartEachProfileHasItsOwnStorageAndItsFolderGoesWithIt) {
  const json set = call("PUT", "/api/settings", R"({"browser_isolation": true})");
  ASSERT_EQ(set["settings"]["browser_isolation"], true) << set.dump();
  const int first = add_shop("Toko Satu", "");
  const int second = add_shop("Toko Dua", "");
  const std::string first_folder = "Profile#" + std::to_string(first);

  ASSERT_EQ(show(first)["success"], true);
  EXPECT_NE(window_pid(first_folder), 0);
  EXPECT_EQ(evaluate_in_window(devtools_, "localStorage.setItem('toko', 'satu'); localStorage.getItem('toko')"), "satu");
  ASSERT_EQ(show(second)["success"], true);
  EXPECT_EQ(evaluate_in_window(devtools_, "localStorage.getItem('toko')"), nullptr);
  ASSERT_EQ(show(first)["success"], true);
  EXPECT_EQ(evaluate_in_window(devtools_, "localStorage.getItem('toko')"), "satu");

  // Deleted while its window shows it: the window ends and the folder goes.
  ASSERT_TRUE(std::filesystem::exists(chrome_folder(first_folder)));
  EXPECT_EQ(call("DELETE", "/api/profiles/" + std::to_string(first))["success"], true);
  EXPECT_FALSE(std::filesystem::exists(chrome_folder(first_folder)));
  EXPECT_EQ(call("GET", "/api/system/main_process_status")["data"]["active_profile"], nullptr);
  EXPECT_EQ(call("DELETE", "/api/profiles/" + std::to_string(second))["success"], true);
  EXPECT_FALSE(std::filesystem::exists(chrome_folder("Profile#" + std::to_string(second))));
  call("PUT", "/api/settings", R"({"browser_isolation": false})");
}

}  // namespace
