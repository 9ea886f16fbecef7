// The bot panel of the page in headless Chromium against the real program: the start/stop control
// follows the bot's true state (its own clicks and other pages' commands), the dashboard shows the
// totals, and the settings form stores the parallel checks and the sound.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/shopee_seller_fake.h"
#include "pcookies/session_file.h"
#include "support/program_runner.h"
#include "support/temp_dir.h"
#include "support/web_client.h"
#include "webdriver/chrome_options.h"
#include "webdriver/driver_service.h"
#include "webdriver/session.h"

using namespace kiosdeck::testing;
using json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

class BotPage : public ::testing::Test {
 protected:
  BotPage() {
    write_file(work_ / "config.json", "{\"port\": " + std::to_string(port_) + "}");
    program_.emplace(work_.path(), std::vector<std::string>{"silent"},
                     std::map<std::string, std::string>{{"APPDATA", data_.path().string()},
                                                        {"TEMP", temp_.path().string()},
                                                        {"PATH", "/usr/bin:/bin"},
                                                        {"KIOSDECK_SHOPEE_SELLER_ORIGIN", shopee_.origin()}});
    if (!program_->wait_for_output("Ready on port " + std::to_string(port_))) ADD_FAILURE() << program_->output();
    for (int i = 0; i < 500 && !http_request(port(), "GET", "/api/bot/status"); ++i) std::this_thread::sleep_for(20ms);

    driver_.emplace(kiosdeck::webdriver::DriverService::start("/usr/bin/chromedriver"));
    kiosdeck::webdriver::ChromeOptions options;
    options.arguments = {"--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                         "--disable-component-update", "--disable-sync", "--window-size=1400,1000"};
    options.binary = "/usr/bin/chromium";
    browser_ = kiosdeck::webdriver::Session::create(driver_->url(), kiosdeck::webdriver::chrome_capabilities(options));
  }
  ~BotPage() override {
    browser_.reset();
    driver_.reset();
    program_->send_signal(SIGINT);
    program_->wait_exit();
  }

  std::uint16_t port() const { return static_cast<std::uint16_t>(port_); }
  std::string call(const std::string& method, const std::string& target, const std::string& body = {}) {
    const auto reply = http_request(port(), method, target, {}, body);
    return reply ? reply->body : "";
  }
  void open() { browser_->command("POST", "/url", json{{"url", "http://localhost:" + std::to_string(port_) + "/"}}); }
  json run(const std::string& script) {
    return browser_->command("POST", "/execute/sync", json{{"script", script}, {"args", json::array()}});
  }
  std::string text(const std::string& selector) {
    const json value = run("const e = document.querySelector('" + selector + "'); return e ? e.textContent.trim() : null;");
    return value.is_string() ? value.get<std::string>() : "";
  }
  // Waits until the element's text is `expected`; false (with the last text seen) otherwise.
  ::testing::AssertionResult shows(const std::string& selector, const std::string& expected) {
    std::string seen;
    for (int i = 0; i < 500; ++i) {
      seen = text(selector);
      if (seen == expected) return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(20ms);
    }
    return ::testing::AssertionFailure() << selector << " shows \"" << seen << "\", not \"" << expected << "\"";
  }
  void click(const std::string& selector) { run("document.querySelector('" + selector + "').click();"); }

  ShopeeSellerFake shopee_;
  TempDir work_, data_, temp_;
  int port_ = free_port();
  std::optional<ProgramRunner> program_;
  std::optional<kiosdeck::webdriver::DriverService> driver_;
  std::unique_ptr<kiosdeck::webdriver::Session> browser_;
};

TEST_F(BotPage, ControlShowsTheTrueStateAndTheDashboardTheTotals) {
  call("PUT", "/api/profiles/2", R"({"Saldo": 1250000, "NotifChat": 3})");
  open();
  EXPECT_TRUE(shows("[data-bot=\"state\"]", "Berhenti"));
  EXPECT_TRUE(shows("[data-bot=\"toggle\"]", "Mulai bot"));
  EXPECT_TRUE(shows("[data-total=\"total_Saldo\"] dd", "Rp 1.250.000"));
  EXPECT_TRUE(shows("[data-total=\"total_profiles\"] dd", "3"));
  EXPECT_TRUE(shows("[data-total=\"total_profiles_tokopedia\"] dd", "1"));
  EXPECT_TRUE(shows("[data-total=\"total_NotifChat\"] dd", "3"));
  EXPECT_TRUE(shows("[data-dashboard=\"version\"]", "KiosDeck 2.1.20"));

  // Another page starts the bot: this one follows, and the totals follow the pass (profile 2 has
  // no session and is reset; profile 1 reads the fake seller's balance).
  kiosdeck::pcookies::SessionCookie cds = kiosdeck::pcookies::SessionCookie();
  cds["domain"] = "127.0.0.1";
  cds["name"] = "SPC_CDS";
  cds["path"] = "/";
  cds["value"] = "cds";
  kiosdeck::pcookies::save_cookies(data_ / "KiosDeck/Sessions/session_1.kds", {cds});
  call("GET", "/api/bot/start");
  EXPECT_TRUE(shows("[data-bot=\"state\"]", "Berjalan"));
  EXPECT_TRUE(shows("[data-bot=\"toggle\"]", "Hentikan bot"));
  EXPECT_TRUE(shows("[data-total=\"total_Saldo\"] dd", "Rp 150.000"));

  // A page opened while the bot runs asks for the state.
  open();
  EXPECT_TRUE(shows("[data-bot=\"state\"]", "Berjalan"));

  // The page's own stop and start.
  click("[data-bot=\"toggle\"]");
  EXPECT_TRUE(shows("[data-bot=\"toggle\"]", "Mulai bot"));
  EXPECT_TRUE(shows("[data-bot=\"state\"]", "Berhenti"));
  EXPECT_EQ(json::parse(call("GET", "/api/bot/status"))["bot_is_running"], false);
  click("[data-bot=\"toggle\"]");
  EXPECT_TRUE(shows("[data-bot=\"state\"]", "Berjalan"));
  EXPECT_EQ(json::parse(call("GET", "/api/bot/status"))["bot_is_running"], true);
  call("GET", "/api/bot/stop");
  EXPECT_TRUE(shows("[data-bot=\"state\"]", "Berhenti"));
}

TEST_F(BotPage, SettingsFormStoresParallelChecksAndSound) {
  open();
  for (int i = 0; i < 500 && run("return document.querySelector('[data-settings=\"parallel\"]').value;") != "5"; ++i)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(run("return document.querySelector('[data-settings=\"sound\"]').checked;"), true);

  run("document.querySelector('[data-settings=\"parallel\"]').value = '0';");
  click("[data-settings=\"save\"]");
  EXPECT_TRUE(shows("[data-settings=\"status\"]", "Jumlah pemeriksaan paralel harus bilangan bulat 1 sampai 50."));

  run("document.querySelector('[data-settings=\"parallel\"]').value = '12';"
      "document.querySelector('[data-settings=\"sound\"]').checked = false;");
  click("[data-settings=\"save\"]");
  EXPECT_TRUE(shows("[data-settings=\"status\"]", "Pengaturan disimpan."));
  EXPECT_EQ(json::parse(call("GET", "/api/settings?keys=bot_multiple_process&keys=notification_enable"))["settings"],
            (json{{"bot_multiple_process", 12}, {"notification_enable", false}}));
}

}  // namespace
