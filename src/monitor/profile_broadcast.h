#pragma once
#include "database/profile.h"

namespace kiosdeck::monitor {

// Queues UPDATED_PROFILE with `profile` as its data: the bot's item hook, and the callback of the
// auto-login job's refreshes. Any thread but the event loop (it reads the database).
//
// Nothing is queued for a row that is no longer stored: a refresh under way when its profile was
// deleted would otherwise bring the row back on a page that read its list after the deletion. When
// the row goes between the look-up and the queueing, DELETED_PROFILES for it follows the update,
// so a page, which applies the messages in order, ends without the row either way.
void broadcast_profiles_updated(const database::Profile& profile);

}  // namespace kiosdeck::monitor
