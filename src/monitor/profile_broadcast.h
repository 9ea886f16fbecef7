#pragma once
#include "database/row.h"

namespace kiosdeck::monitor {

// Queues UPDATED_PROFILE with `profile` as its data: the bot's item hook, and the callback of the
// auto-login job's refreshes. Any thread.
void broadcast_profiles_updated(const database::Row& profile);

}  // namespace kiosdeck::monitor
