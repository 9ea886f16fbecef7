#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "database/profile.h"
#include "services/outcome.h"

namespace kiosdeck::services {

// What the main browser window shows, read without waiting on the browser.
struct WindowStatus {
  std::optional<database::Profile> active_profile;  // nothing when the window shows no stored profile
  bool capture_cookies = true;
  bool auto_login_running = false;
};

// The one main browser window: which profile it shows, switching it, and its state for the page.
// Any thread but the event loop; the window's own lock (process::MainProcess) orders switches.
class WindowService {
 public:
  // Shows the profile `key` names in the window (opening the window first when needed) and gives
  // the id the switch set. Errors: the lookup's (profile_lookup.h); refused with the window's
  // in-use text while an auto-login job holds it; failed with the browser's own text for a browser
  // failure it names, else "Error open browser" (both logged as "ERROR open_browser: ...").
  Outcome<std::int64_t> show(const std::string& key) const;

  WindowStatus status() const;
};

}  // namespace kiosdeck::services
