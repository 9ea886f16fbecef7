#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "database/profile.h"
#include "database/proxy_model.h"
#include "prettylog/logger.h"

namespace kiosdeck::monitor {

inline constexpr std::string_view REFRESH_LOGGER = "kiosdeck.webhandlers.commons";

// What one refresh gives back.
struct RefreshResult {
  // True when the check itself ran to its end, whatever codes its result holds.
  bool success = false;
  // The input profile with the queued update applied (no LoginKey). LastCheck is the 14-digit text
  // of get_time_now() and a StoreName failure code stays the integer -1 or -2; the live message
  // carries these values so.
  database::Profile profile;
  // Empty on success; otherwise the message for the user.
  std::string message;
};

// Called with the updated profile at the end of a refresh; on whatever thread runs the refresh.
using ProfileHook = std::function<void(const database::Profile&)>;

// What every refresh of a bot pass needs from the database, read once for the whole pass.
struct PassReads {
  database::ProxySnapshot proxies;  // those of the pass's profiles
  bool notification_enable = false;

  // Reads both for `profiles`. Throws what the database throws.
  static PassReads read(const std::vector<database::Profile>& profiles);
};

// Refreshes one profile: checks its marketplace with the profile's session file, sounds the alert
// when a counter rose, queues the new state with StackProfileUpdate::update (callers save through
// ProfileRefresher) and hands the updated profile to `callback`. A session that belongs to another
// account (Tokopedia's LoginKey) resets the state and deletes the session file.
//
// `logger`: every line of the refresh and of its checker; nullptr for kiosdeck.webhandlers.commons.
// `pass`: the pass's reads; nullptr reads the proxy and notification_enable for this refresh alone.
//
// A missing session file, an unknown type or a failure of the checker end with success false and
// the default (logged-out) state queued. What escapes: a failure to delete a foreign session file
// (nothing queued, no hook call), a failure to queue, and a failure of the hook (after queueing).
// Holds no lock of its own; runs on any thread but the event loop (checks and sounds block).
RefreshResult refresh_porfile_status(const database::Profile& profile_item, const prettylog::Logger* logger = nullptr,
                                     const ProfileHook& callback = {}, const PassReads* pass = nullptr);

}  // namespace kiosdeck::monitor
