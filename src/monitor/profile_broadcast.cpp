#include "monitor/profile_broadcast.h"

#include "livequeue/live_queue.h"

namespace kiosdeck::monitor {

void broadcast_profiles_updated(const database::Row& profile) { livequeue::add_action_message("UPDATED_PROFILE", profile); }

}  // namespace kiosdeck::monitor
