// Program exit while the bot pauses between passes: the loop ends within the pause without
// another pass. Shutting down is for good, hence an executable of its own.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "botengine/parallel_method.h"
#include "support/installation.h"
#include "fakes/shopee_seller_fake.h"

namespace kiosdeck::botengine {
namespace {

using testing::eventually;
using testing::Json;
using testing::ShopeeSellerFake;
using namespace std::chrono_literals;

TEST(BotShutdownInPause, EndsWithinThePauseWithoutAnotherPass) {
  ShopeeSellerFake shopee;
  testing::MonitorEnv env{{{"KIOSDECK_SHOPEE_SELLER_ORIGIN", shopee.origin()}}};
  database::SettingModel::update_setting(database::NOTIFICATION_ENABLE, false);
  // A pause far longer than any test: only the shutdown can end it.
  ParallelMethod::set_looping_delay(std::chrono::hours(1));
  const Json id = env.add_profile({{"Name", "Toko"}, {"Type", "shopee"}})["Id"];
  env.write_session(id, testing::shopee_session());

  ParallelMethod::start(1);
  ASSERT_TRUE(eventually([&] { return env.count("kiosdeck.botengine", "--- Delaying 3600 seconds") == 1; }));
  ParallelMethod::shutdown();
  EXPECT_TRUE(ParallelMethod::wait_loop_ended(0ms));
  EXPECT_EQ(env.count("kiosdeck.botengine", "saved data..."), 1U);

  ParallelMethod::stop();
}

}  // namespace
}  // namespace kiosdeck::botengine
