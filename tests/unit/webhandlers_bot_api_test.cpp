// The bot API over the real server: answers, live messages, and the bot they drive.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <re2/re2.h>

#include "support/test_services.h"
#include "botengine/parallel_method.h"
#include "support/installation.h"
#include "botengine_live_page.h"
#include "database/stack_profile_update.h"
#include "fakes/shopee_seller_fake.h"
#include "helpers/json_output.h"
#include "webhandlers/webapi/bot_handler.h"
#include "webhandlers/webapi/settings_handler.h"

namespace kiosdeck::webhandlers {
namespace {

using botengine::ParallelMethod;
using testing::eventually;
using testing::http_request;
using testing::Json;
using testing::ShopeeSellerFake;
using namespace std::chrono_literals;

// The constructor pushes pending updates, turns notifications off and shortens the loop delay to
// 100ms so passes follow quickly. The destructor stops any running bot, waits up to 60s for the
// loop to end, then restores the delay and clears the item hook, so the next test starts from the
// defaults.
class BotApiTest : public ::testing::Test {
 protected:
  BotApiTest() {
    database::StackProfileUpdate::push_update();
    database::SettingModel::update_setting(database::NOTIFICATION_ENABLE, false);
    ParallelMethod::set_looping_delay(100ms);
    page.drain();
  }
  ~BotApiTest() override {
    if (ParallelMethod::is_running()) ParallelMethod::stop();
    EXPECT_TRUE(ParallelMethod::wait_loop_ended(60s));
    ParallelMethod::set_looping_delay(ParallelMethod::DEFAULT_LOOPING_DELAY);
    ParallelMethod::set_on_loop_item({});
    database::StackProfileUpdate::push_update();
  }

  // The JSON content type is checked on every reply as well as the status.
  Json get(const std::string& target) {
    const auto reply = http_request(page.port(), "GET", target);
    if (!reply) {
      ADD_FAILURE() << "no answer to " << target;
      return nullptr;
    }
    EXPECT_EQ(reply->status, 200) << target;
    EXPECT_EQ(reply->header("Content-Type"), "application/json");
    return Json::parse(reply->body);
  }
  // Status and body are joined into one string, for example "200 {...}", so a whole reply can be
  // compared in one expectation; a missing reply becomes "no answer".
  std::string body(const std::string& method, const std::string& target, const std::string& sent = {}) {
    const auto reply = http_request(page.port(), method, target, {}, sent);
    return reply ? std::to_string(reply->status) + " " + reply->body : "no answer";
  }

  // Each profile gets a Shopee session file, so the bot's pass can refresh it from the seller
  // fake.
  Json add_profile() {
    const Json id = env.add_profile({{"Name", "Toko"}, {"Type", "shopee"}})["Id"];
    env.write_session(id, testing::shopee_session());
    return id;
  }
  // A pass line lists the profiles checked together, so its comma count is one less than that
  // number; five checkers give 4 commas.
  std::vector<std::string> pass_lines() const {
    std::vector<std::string> out;
    for (const auto& line : env.messages("kiosdeck.botengine"))
      if (line.starts_with("Memproses profile: ")) out.push_back(line);
    return out;
  }

  ShopeeSellerFake shopee;
  testing::MonitorEnv env{{{"KIOSDECK_SHOPEE_SELLER_ORIGIN", shopee.origin()}}};
  testing::LivePage page{{{"/api/bot/(start|stop|status)", std::make_shared<BotHandler>(kiosdeck::testing::test_services())},
                          {"/api/settings", std::make_shared<SettingsHandler>(kiosdeck::testing::test_services())}}};
};

TEST_F(BotApiTest, CommandsAnswerTheFlagAndStartAndStopTellEveryPage) {
  const Json running = {{"success", true}, {"bot_is_running", true}};
  const Json stopped = {{"success", true}, {"bot_is_running", false}};
  const Json message_running = {{"is_running", true}};
  const Json message_stopped = {{"is_running", false}};
  struct Step {
    std::string command;
    Json answer;
    std::vector<Json> messages;
  };
  // Stop always announces the new flag to the pages, even when the bot was already stopped. Status
  // sends nothing.
  const std::vector<Step> steps = {
      {"status", stopped, {}},
      {"stop", stopped, {message_stopped}},  // stopping a stopped bot still tells the pages
      {"start", running, {message_running}},
      {"start", running, {message_running}},  // no second bot
      {"status", running, {}},
      {"stop", stopped, {message_stopped}},
      {"status", stopped, {}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.command);
    EXPECT_EQ(body("GET", "/api/bot/" + step.command), "200 " + helpers::json_dumps(step.answer));
    EXPECT_EQ(page.drain("BOT_STATUS_CHANGED"), step.messages);
  }
  ASSERT_TRUE(ParallelMethod::wait_loop_ended(60s));
  // Two starts led to only one "Started...", because the second came while the loop was already
  // running.
  EXPECT_EQ(env.count("kiosdeck.botengine", "Started..."), 1U);
}

TEST_F(BotApiTest, StartTakesTheStoredCountOrFiveAndEveryRefreshReachesThePages) {
  std::vector<Json> ids;
  for (int i = 0; i < 7; ++i) ids.push_back(add_profile());

  // Nothing stored: five checkers.
  EXPECT_TRUE(get("/api/bot/start")["bot_is_running"]);
  ASSERT_TRUE(eventually([&] { return !pass_lines().empty(); }));
  const std::string first = pass_lines()[0];
  EXPECT_EQ(std::count(first.begin(), first.end(), ','), 4) << first;
  // The bot is stopped only after at least one save, so the pages have refreshes to check.
  ASSERT_TRUE(eventually([&] { return env.count("kiosdeck.botengine", "saved data...") >= 1; }));
  get("/api/bot/stop");
  ASSERT_TRUE(ParallelMethod::wait_loop_ended(60s));

  std::vector<Json> updated;
  for (auto& message : page.drain("UPDATED_PROFILE")) updated.push_back(std::move(message));
  ASSERT_GE(updated.size(), 5U);
  for (const auto& row : updated) {
    EXPECT_EQ(row["StoreName"], ShopeeSellerFake::STORE_NAME);
    EXPECT_TRUE(row["LastCheck"].is_string()) << "the refreshed row as the refresh composed it";
    // A page row carries the fake's store name and a text LastCheck, and leaves out LoginKey.
    EXPECT_FALSE(row.contains("LoginKey"));
  }

  // A stored count: that many.
  database::SettingModel::update_setting(database::BOT_MULTIPLE_PROCESS, 2);
  const auto before = pass_lines().size();
  get("/api/bot/start");
  ASSERT_TRUE(eventually([&] { return pass_lines().size() > before; }));
  const std::string next = pass_lines()[before];
  EXPECT_EQ(std::count(next.begin(), next.end(), ','), 1) << next;
}

TEST_F(BotApiTest, CountChangedWhileRunningRestartsWithoutAStatusMessage) {
  for (int i = 0; i < 6; ++i) add_profile();
  database::SettingModel::update_setting(database::BOT_MULTIPLE_PROCESS, 1);
  get("/api/bot/start");
  ASSERT_TRUE(eventually([&] { return !pass_lines().empty(); }));
  page.drain();

  // The count sent as text "3" is stored and answered as the number 3. Changing it while the bot
  // runs restarts the loop, which logs "Stooped" once but sends no status message.
  EXPECT_EQ(body("PUT", "/api/settings", R"({"bot_multiple_process": "3"})"),
            R"(200 {"success": true, "settings": {"bot_multiple_process": 3}})");
  EXPECT_TRUE(get("/api/bot/status")["bot_is_running"]);
  EXPECT_EQ(env.count("kiosdeck.botengine", "Stooped"), 1U);
  const auto restarted_at = pass_lines().size();
  // At least two new pass lines are waited for, so back() comes from the restarted loop with three
  // Ids: two commas.
  ASSERT_TRUE(eventually([&] { return pass_lines().size() > restarted_at + 1; }));
  const std::string later = pass_lines().back();
  EXPECT_EQ(std::count(later.begin(), later.end(), ','), 2) << later;
  std::size_t status_messages = 0;
  std::size_t updates = 0;
  for (const auto& message : page.drain()) {
    status_messages += message["action"] == "BOT_STATUS_CHANGED" ? 1 : 0;
    updates += message["action"] == "UPDATED_PROFILE" ? 1 : 0;
  }
  EXPECT_EQ(status_messages, 0U);
  EXPECT_GT(updates, 0U) << "the item hook stayed: the new loop's refreshes still reach the pages";

  // Stopped, the count is only stored.
  get("/api/bot/stop");
  ASSERT_TRUE(ParallelMethod::wait_loop_ended(60s));
  page.drain();
  // While the bot is stopped the new count is only stored. "Started..." stays at 2: the first
  // start and the restart.
  EXPECT_EQ(body("PUT", "/api/settings", R"({"bot_multiple_process": 4})"),
            R"(200 {"success": true, "settings": {"bot_multiple_process": 4}})");
  EXPECT_FALSE(ParallelMethod::is_running());
  EXPECT_EQ(env.count("kiosdeck.botengine", "Started..."), 2U);
}

}  // namespace
}  // namespace kiosdeck::webhandlers
