#include "monitor/profile_broadcast.h"

#include <string>

#include "database/deleted_profiles.h"
#include "livequeue/live_actions.h"
#include "livequeue/live_queue.h"

namespace kiosdeck::monitor {
namespace {

bool known_deleted(std::int64_t id) { return database::deleted_profiles::contains(database::Value(id)); }

}  // namespace

void broadcast_profiles_updated(const database::Profile& profile) {
  if (known_deleted(profile.Id)) return;
  livequeue::add_action_message_text(livequeue::actions::UPDATED_PROFILE, database::profile_json(profile));
  // The deletion may have queued its DELETED_PROFILES between the look-up and the line above, ahead
  // of the update; saying it again after the update leaves the row deleted on every page.
  if (known_deleted(profile.Id)) {
    database::Value message = database::Value::object();
    message["deleted_ids"] = database::Value::array({std::to_string(profile.Id)});
    livequeue::add_action_message(livequeue::actions::DELETED_PROFILES, message);
  }
}

}  // namespace kiosdeck::monitor
