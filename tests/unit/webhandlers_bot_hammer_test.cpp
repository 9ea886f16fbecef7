// Start, stop, status and checker-count writes from many request threads at once: the bot never
// runs two loops, ends with no thread left behind, and the pages' last word is the true state.
#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "botengine/parallel_method.h"
#include "support/installation.h"
#include "botengine_live_page.h"
#include "database/stack_profile_update.h"
#include "fakes/shopee_seller_fake.h"
#include "services/bot_service.h"
#include "services/settings_service.h"

namespace kiosdeck::webhandlers {
namespace {

using botengine::ParallelMethod;
using testing::Json;
using namespace std::chrono_literals;

TEST(BotHammer, ConcurrentCommandsNeverLeaveTwoLoopsOrThreads) {
  testing::ShopeeSellerFake shopee;
  shopee.server().set_latency(2ms);
  testing::MonitorEnv env{{{"KIOSDECK_SHOPEE_SELLER_ORIGIN", shopee.origin()}}};
  database::SettingModel::update_setting(database::NOTIFICATION_ENABLE, false);
  database::SettingModel::update_setting(database::BOT_MULTIPLE_PROCESS, 2);
  for (int i = 0; i < 12; ++i) {
    const Json id = env.add_profile({{"Name", "Toko"}, {"Type", "shopee"}})["Id"];
    env.write_session(id, testing::shopee_session());
  }
  ParallelMethod::set_looping_delay(5ms);
  testing::LivePage page;
  const std::size_t baseline = testing::thread_count();

  std::atomic<bool> hammering{true};
  std::atomic<int> most_loops{0};
  std::thread watcher([&] {
    while (hammering.load()) {
      const int now = ParallelMethod::active_loops();
      if (now > most_loops.load()) most_loops.store(now);
      std::this_thread::yield();
    }
  });

  const services::BotService bot{std::make_shared<const monitor::ProfileRefresher>()};
  std::vector<std::thread> requests;
  for (unsigned seed = 1; seed <= 4; ++seed) {
    requests.emplace_back([seed, &bot] {
      std::mt19937 random(seed);
      for (int i = 0; i < 50; ++i) {
        switch (random() % 4) {
          case 0: bot.start(); break;
          case 1: bot.stop(); break;
          case 2: bot.status(); break;
          default:
            services::SettingsService().write(
                Json::parse(R"({"bot_multiple_process": )" + std::to_string(1 + random() % 6) + "}"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 8));
      }
    });
  }
  for (auto& thread : requests) thread.join();

  const bool running = ParallelMethod::is_running();
  std::vector<Json> states = page.drain("BOT_STATUS_CHANGED");
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back(), (Json{{"is_running", running}})) << "the last message tells the flag's last value";

  bot.stop();
  ASSERT_TRUE(ParallelMethod::wait_loop_ended(60s));
  hammering.store(false);
  watcher.join();

  EXPECT_LE(most_loops.load(), 1);
  EXPECT_EQ(ParallelMethod::active_loops(), 0);
  EXPECT_TRUE(testing::eventually([&] { return testing::thread_count() == baseline; }))
      << testing::thread_count() << " threads, " << baseline << " before";

  bool in_pass = false;
  std::size_t passes = 0;
  for (const auto& line : env.messages("kiosdeck.botengine")) {
    if (line.starts_with("Memproses profile: ")) {
      EXPECT_FALSE(in_pass) << "two passes at once";
      in_pass = true;
      ++passes;
    } else if (line.starts_with("End time: ") || line.starts_with("Pararel bot error: ")) {
      in_pass = false;
    }
  }
  EXPECT_GT(passes, 0U) << "the bot ran at all";
  ParallelMethod::set_looping_delay(ParallelMethod::DEFAULT_LOOPING_DELAY);
  ParallelMethod::set_on_loop_item({});
  database::StackProfileUpdate::push_update();
}

}  // namespace
}  // namespace kiosdeck::webhandlers
