#pragma once
#include <map>
#include <optional>
#include <string>

#include "monitor/status_reason.h"

namespace kiosdeck::monitor {

// The reason of each profile's last check, kept in memory for the page: the Profiles table keeps
// only the codes. After a restart the first check of each profile gives its reason again; until
// then a profile without a session file reads as never opened (see profile_status_reasons()).
//
// Any thread. One mutex guards the map; it is held only to read or change it, never across a
// check, and no other lock is taken under it.
class StatusReasons {
 public:
  StatusReasons() = delete;

  // Records the reason of a profile's check (the key is the profile's Id as text). No live message
  // of its own: the page reads the reasons again after the UPDATED_PROFILE that every refresh by
  // the bot and the auto-login job queues, and after its own "check now".
  static void record(const std::string& id, ProfileStatusReason reason);
  static std::optional<ProfileStatusReason> get(const std::string& id);
  static std::map<std::string, ProfileStatusReason> all();
  static void forget(const std::string& id);
  // Every reason goes: the profiles they described are gone with their database (tests).
  static void clear();
};

// What the page reads on load: one entry per stored profile whose reason is known, those of the
// last checks, and "never_opened" for a profile without a session file that no check has
// described yet. Ascending Id. Reads the database: any thread but the event loop.
nlohmann::ordered_json profile_status_reasons();

}  // namespace kiosdeck::monitor
