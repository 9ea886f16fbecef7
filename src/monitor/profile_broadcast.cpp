#include "monitor/profile_broadcast.h"

#include "database/deleted_profiles.h"
#include "livequeue/live_actions.h"
#include "livequeue/live_queue.h"
#include "monitor/profile_alerts.h"

namespace kiosdeck::monitor {
namespace {

bool known_deleted(const database::Value& id) { return database::deleted_profiles::contains(id); }

}  // namespace

void broadcast_profiles_updated(const database::Row& profile) {
  const database::Value id = profile.is_object() && profile.contains("Id") ? profile["Id"] : database::Value(nullptr);
  if (known_deleted(id)) return;
  livequeue::add_action_message(livequeue::actions::UPDATED_PROFILE, profile);
  // The deletion may have queued its DELETED_PROFILES between the look-up and the line above, ahead
  // of the update; saying it again after the update leaves the row deleted on every page.
  if (known_deleted(id)) {
    database::Value message = database::Value::object();
    message["deleted_ids"] = database::Value::array({value_text(id)});
    livequeue::add_action_message(livequeue::actions::DELETED_PROFILES, message);
  }
}

}  // namespace kiosdeck::monitor
