#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "database/row.h"
#include "prettylog/logger.h"

namespace kiosdeck::monitor {

inline constexpr std::string_view REFRESH_LOGGER = "kiosdeck.webhandlers.commons";

// What one refresh gives back.
struct RefreshResult {
  // True when the check itself ran to its end, whatever codes its result holds.
  bool success = false;
  // The input row with the queued update applied: the table's columns in the input's order, Id
  // first, no LoginKey. LastCheck is the 14-digit text of get_time_now() and a StoreName failure
  // code stays the integer -1 or -2; the live message carries these values so.
  database::Row profile;
  // Empty on success; otherwise the message for the user.
  std::string message;
};

// Called with the updated row at the end of a refresh; on whatever thread runs the refresh.
using ProfileHook = std::function<void(const database::Row&)>;

// Refreshes one profile: checks its marketplace with the profile's session file, sounds the alert
// when a counter rose, queues the new state with StackProfileUpdate::update (callers flush) and
// hands the updated row to `callback`. A session that belongs to another account (Tokopedia's
// LoginKey) resets the state and deletes the session file.
//
// `profile_item`: a whole Profiles row. `logger`: every line of the refresh and of its checker;
// nullptr for kiosdeck.webhandlers.commons.
//
// A missing session file, an unknown type or a failure of the checker end with success false and
// the default (logged-out) state queued. What escapes: a failure to delete a foreign session file
// (nothing queued, no hook call), a failure to queue, and a failure of the hook (after queueing).
// Holds no lock of its own; runs on any thread but the event loop (checks and sounds block).
RefreshResult refresh_porfile_status(const database::Row& profile_item, const prettylog::Logger* logger = nullptr,
                                     const ProfileHook& callback = {});

}  // namespace kiosdeck::monitor
