// Program exit with the bot in a pass: the pass completes and is flushed, nothing more runs, and
// the exit waits for nothing else. Shutting down is for good, hence an executable of its own.
#include <chrono>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "botengine/parallel_method.h"
#include "support/installation.h"
#include "database/stack_profile_update.h"
#include "fakes/shopee_seller_fake.h"

namespace kiosdeck::botengine {
namespace {

using testing::eventually;
using testing::FakeReply;
using testing::Json;
using testing::ShopeeSellerFake;
using namespace std::chrono_literals;

TEST(BotShutdown, PassInProgressCompletesAndIsFlushedThenNothingMore) {
  ShopeeSellerFake shopee;
  testing::MonitorEnv env{{{"KIOSDECK_SHOPEE_SELLER_ORIGIN", shopee.origin()}}};
  database::SettingModel::update_setting(database::NOTIFICATION_ENABLE, false);
  std::promise<void> release;
  shopee.server().on("GET", std::string(ShopeeSellerFake::LOGIN), [held = release.get_future().share()](const auto&) {
    held.wait();
    return FakeReply::json(200, {{"id", ShopeeSellerFake::USER_ID}, {"shopid", ShopeeSellerFake::SHOP_ID}});
  });
  ParallelMethod::set_looping_delay(0ms);  // with no pause, only the shutdown can keep a pass from following
  Json ids[2];
  for (auto& id : ids) {
    id = env.add_profile({{"Name", "Toko"}, {"Type", "shopee"}})["Id"];
    env.write_session(id, testing::shopee_session());
  }

  ParallelMethod::start(1);
  ASSERT_TRUE(eventually([&] { return !shopee.server().requests().empty(); }));
  auto exit = std::async(std::launch::async, [] { ParallelMethod::shutdown(); });
  EXPECT_EQ(exit.wait_for(200ms), std::future_status::timeout) << "the exit waits for the pass in progress";

  release.set_value();
  ASSERT_EQ(exit.wait_for(60s), std::future_status::ready);
  EXPECT_TRUE(ParallelMethod::wait_loop_ended(0ms));
  EXPECT_EQ(env.row(ids[0])["Loggenin"], 1) << "flushed before the exit";
  EXPECT_EQ(env.row(ids[1])["Loggenin"], 0) << "no further pass";
  EXPECT_EQ(env.count("kiosdeck.botengine", "saved data..."), 1U);
  for (const auto& line : env.messages("kiosdeck.botengine")) EXPECT_FALSE(line.starts_with("--- Delaying")) << line;
  EXPECT_EQ(env.count("kiosdeck.botengine", "Stooped"), 0U) << "the exit does not stop the bot";

  // A start that slips in afterwards (a request still on a worker) runs no pass.
  ParallelMethod::start(1);
  EXPECT_TRUE(ParallelMethod::wait_loop_ended(60s));
  EXPECT_EQ(env.row(ids[1])["Loggenin"], 0);
  EXPECT_EQ(env.count("kiosdeck.botengine", "saved data..."), 1U);
  ParallelMethod::stop();
}

}  // namespace
}  // namespace kiosdeck::botengine
