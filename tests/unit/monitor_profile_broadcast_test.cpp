// The live update a refresh hands on, against a real database and the real live queue: a profile
// deleted while its refresh was under way must not come back on a page.
#include <atomic>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "database/stack_profile_update.h"
#include "livequeue/live_queue.h"
#include "monitor/profile_broadcast.h"
#include "monitor/refresh_profile_status.h"
#include "support/installation.h"
#include "support/typed_profile.h"

namespace kiosdeck::monitor {
namespace {

using database::ProfileModel;
using database::StackProfileUpdate;
using testing::Json;

std::vector<Json> drain() {
  std::vector<Json> out;
  for (const auto& text : livequeue::take_messages(std::numeric_limits<std::size_t>::max())) out.push_back(Json::parse(text));
  return out;
}

// What the Profiles API does on DELETE: the rows go, then DELETED_PROFILES is queued.
void delete_as_the_api_does(const Json& id) {
  ProfileModel::delete_by_ids({id});
  livequeue::add_action_message("DELETED_PROFILES", {{"deleted_ids", Json::array({id.dump()})}});
}

class ProfileBroadcastTest : public ::testing::Test {
 protected:
  ProfileBroadcastTest() { drain(); }
  ~ProfileBroadcastTest() override {
    StackProfileUpdate::push_update();
    drain();
  }
  Json add_profile() { return env.add_profile({{"Name", "Toko"}, {"Type", "shopee"}, {"Username", "budi"}}); }

  testing::MonitorEnv env;
};

TEST_F(ProfileBroadcastTest, UpdateIsQueuedOnlyForARowStillStored) {
  struct Case {
    const char* name;
    bool deleted_first;
    bool through_refresh;  // handed on by a whole refresh (no session file: no request made)
  };
  const Case cases[] = {
      {"stored row", false, false},
      {"deleted row", true, false},
      {"stored row, refreshed", false, true},
      {"row deleted while its refresh was under way", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json row = add_profile();
    if (c.deleted_first) ProfileModel::delete_by_ids({row["Id"]});
    Json handed = row;
    if (c.through_refresh) {
      handed = testing::json_of(refresh_porfile_status(testing::typed(row), nullptr, broadcast_profiles_updated).profile);
    } else {
      broadcast_profiles_updated(testing::typed(row));
    }
    const auto messages = drain();
    if (c.deleted_first) {
      EXPECT_TRUE(messages.empty()) << Json(messages).dump();
    } else {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0]["action"], "UPDATED_PROFILE");
      EXPECT_EQ(messages[0]["data"], handed);
    }
  }
}

// Deletion racing the update: whatever the interleaving, no UPDATED_PROFILE for the row follows the
// last DELETED_PROFILES naming it, so every page, applying the messages in order, ends without it.
TEST_F(ProfileBroadcastTest, DeletionRacingTheUpdateLeavesNoGhost) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const Json row = add_profile();
    const std::string id = row["Id"].dump();
    std::atomic<bool> deleted{false};
    std::thread refreshes([&] {
      // Updates keep coming until after the deletion, as from a refresh that was under way.
      const auto profile = testing::typed(row);
      while (!deleted) broadcast_profiles_updated(profile);
      broadcast_profiles_updated(profile);
    });
    std::this_thread::sleep_for(std::chrono::microseconds(200 * (round % 5)));
    delete_as_the_api_does(row["Id"]);
    deleted = true;
    refreshes.join();

    bool present = false;  // as a page that applies every message in order
    std::size_t deletions = 0;
    for (const auto& m : drain()) {
      if (m["action"] == "UPDATED_PROFILE" && m["data"]["Id"] == row["Id"]) present = true;
      if (m["action"] == "DELETED_PROFILES" && m["data"]["deleted_ids"] == Json::array({id})) {
        present = false;
        ++deletions;
      }
    }
    EXPECT_FALSE(present);
    EXPECT_GE(deletions, 1u);
  }
}

}  // namespace
}  // namespace kiosdeck::monitor
