// Refreshes through the one refresher against a loopback seller centre, on a real database and the
// real live queue: what each caller asks of the pages is what they hear, and nothing reaches the
// table before the caller saves.
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/stack_profile_update.h"
#include "fakes/shopee_seller_fake.h"
#include "livequeue/live_queue.h"
#include "monitor/profile_refresher.h"
#include "support/installation.h"
#include "support/typed_profile.h"

namespace kiosdeck::monitor {
namespace {

using database::StackProfileUpdate;
using testing::Json;
using testing::ShopeeSellerFake;

// Takes every queued live message, with no count limit, and parses each one as JSON.
std::vector<Json> drain() {
  std::vector<Json> out;
  for (const auto& text : livequeue::take_messages(std::numeric_limits<std::size_t>::max())) out.push_back(Json::parse(text));
  return out;
}

class ProfileRefresherTest : public ::testing::Test {
 protected:
  ProfileRefresherTest() {
    // Flushes any pending profile updates before each test, so pending() starts from zero.
    StackProfileUpdate::push_update();
    database::SettingModel::update_setting(database::NOTIFICATION_ENABLE, false);
    drain();
  }
  ~ProfileRefresherTest() override {
    StackProfileUpdate::push_update();
    drain();
  }

  // save() is called on this const refresher and writes the refreshes it holds to the table.
  const ProfileRefresher refresher{};
  ShopeeSellerFake shopee;
  // shopee is declared before env, so the fake's origin already exists when env is built with it.
  testing::MonitorEnv env{{{"KIOSDECK_SHOPEE_SELLER_ORIGIN", shopee.origin()}}};
};

TEST_F(ProfileRefresherTest, SavesOnlyWhenAskedAndTellsThePagesOnlyWhenAsked) {
  using Refresh = std::function<RefreshResult(const ProfileRefresher&, const database::Profile&)>;
  struct Case {
    const char* name;
    Refresh refresh;
    bool pages_hear;
  };
  const auto& bot_log = prettylog::get_logger("kiosdeck.botengine.bot_1");
  const Case cases[] = {
      {"check on request", [](const auto& r, const auto& p) { return r.refresh(p, PageNotice::none); }, false},
      {"auto-login", [](const auto& r, const auto& p) { return r.refresh(p, PageNotice::live); }, true},
      {"bot with the live hook",
       [&](const auto& r, const auto& p) { return r.refresh(p, &bot_log, r.page_hook(PageNotice::live), nullptr); }, true},
      {"bot with no hook",
       [&](const auto& r, const auto& p) { return r.refresh(p, &bot_log, r.page_hook(PageNotice::none), nullptr); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json row = env.add_profile({{"Name", "Toko"}, {"Type", "shopee"}, {"StoreName", "Lama"}});
    env.write_session(row["Id"], testing::shopee_session());

    // The refresh writes nothing to the table. It leaves exactly one pending update, as checked
    // below.
    const auto result = c.refresh(refresher, testing::typed(row));
    ASSERT_TRUE(result.success) << result.message;

    // The pages hear of it from the refresh itself, before anything is saved.
    const auto messages = drain();
    if (c.pages_hear) {
      ASSERT_EQ(messages.size(), 1u) << Json(messages).dump();
      EXPECT_EQ(messages[0]["action"], "UPDATED_PROFILE");
      EXPECT_EQ(messages[0]["data"], testing::json_of(result.profile));
    } else {
      EXPECT_TRUE(messages.empty()) << Json(messages).dump();
    }
    // The stored row still has the old store name until save() runs.
    EXPECT_EQ(env.row(row["Id"])["StoreName"], "Lama");
    EXPECT_EQ(StackProfileUpdate::pending(), 1u);

    refresher.save();
    EXPECT_EQ(StackProfileUpdate::pending(), 0u);
    const Json stored = env.row(row["Id"]);
    EXPECT_EQ(stored["StoreName"], ShopeeSellerFake::STORE_NAME);
    // The refreshed profile's JSON carries LastCheck as a string, while the stored row holds a
    // number, hence the std::stoll.
    EXPECT_EQ(stored["LastCheck"], std::stoll(testing::json_of(result.profile)["LastCheck"].get<std::string>()));
    EXPECT_TRUE(drain().empty()) << "a save tells the pages nothing";
  }
}

}  // namespace
}  // namespace kiosdeck::monitor
