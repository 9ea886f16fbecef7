#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "database/profile.h"
#include "process/browser_launch.h"
#include "process/custom_exception.h"
#include "process/process_item.h"

namespace kiosdeck::process {

// What a switch answers while an auto-login job drives the window.
inline constexpr const char* WINDOW_IN_USE_MESSAGE =
    "Jendela browser sedang dipakai login otomatis. Coba lagi setelah selesai.";

// A switch refused because an auto-login job drives the window; what() is WINDOW_IN_USE_MESSAGE.
class WindowInUse : public CustomException {
 public:
  WindowInUse() : CustomException(WINDOW_IN_USE_MESSAGE) {}
};

// The single interactive browser window, bound to the profile it shows. The user opens a profile
// in it; its saved cookies are loaded, and from then on the capture writes the window's cookies
// back into that profile's session file every second, while the window shows a page of that
// profile's own marketplace. Class-level state only.
//
// Locks, in the order they may be taken:
//   0. the window opener: serialises opening, restarting and closing the window for a folder, so
//      that no two callers start it with different folders or proxies at once. Held across the
//      browser's start and end (seconds); nobody waits for it but another of these.
//   1. the main-window mutex: guards the window's state (active profile, capture flag, the
//      window-use and job flags, the generation). Held only to read or change it, and by the
//      capture tick while it writes the session file; never across a browser command.
//   2. a session file's write lock (taken by the write inside the tick).
// Window use (use_window()) is not a mutex of its own but a flag under lock 1 with a condition
// to wait on: held for a whole switch_profile, and by an auto-login job for the whole handling of
// one profile, so no two of them replace the window's cookies at once.
class MainProcess {
 public:
  MainProcess() = delete;

  static constexpr std::string_view process_name = "Profile#main";
  // The longest one browser command of a capture tick may take; a tick that runs out writes nothing.
  static constexpr std::chrono::seconds CAPTURE_COMMAND_TIMEOUT{2};

  // The open window, or a new one (from the process table) started as the last one was. Throws
  // CustomException.
  static std::shared_ptr<ProcessItem> create_process();
  // The open window, or a new one started as `profile` needs it (its folder, its proxy), so that
  // the switch that follows need not start it again. An open window started otherwise is left to
  // that switch, which holds the window. Throws CustomException.
  static std::shared_ptr<ProcessItem> create_process(const database::Profile& profile);
  // How the window must run to show `profile`: on the profile's own folder when browser_isolation
  // is on (else the shared one), through the profile's proxy (else direct).
  static BrowserLaunch launch_for(const database::Profile& profile);
  // The Chrome folder a profile uses while browser_isolation is on.
  static std::filesystem::path isolated_folder(std::int64_t profile_id);
  // For a deleted profile: closes the window when it runs on the profile's own folder, then
  // removes that folder. Never throws; a folder that cannot be removed is logged.
  static void remove_profile_folder(std::int64_t profile_id);
  // Closes the window when one was opened; every error is ignored, and a hung page is waited for
  // only briefly (ProcessItem::CLOSE_TIMEOUT).
  static void close_process();
  // Shows the profile (a Profiles row; Id and Type are used) in the window: clears the active
  // profile, starts the window anew when it runs on another folder or through another proxy than
  // the profile needs (launch_for), removes every cookie of the browser, loads the profile's session file and sets it
  // active. Gives the id it set. Takes the window itself: waits while another switch runs, throws
  // WindowInUse at once while an auto-login job runs. Browser errors reach the caller and leave no
  // profile active.
  static std::int64_t switch_profile(const database::Profile& profile);
  // switch_profile for a caller that already holds the window (use_window()).
  static std::int64_t switch_profile_locked(const database::Profile& profile);
  // One capture tick: saves the window's cookies into the active profile's session file, when a
  // profile is active, capture is on and the window shows a page of the profile's marketplace.
  static void do_capture_cookies();

  // The window held for one user: released when the object goes.
  class WindowUse {
   public:
    WindowUse(WindowUse&& other) noexcept : held_(std::exchange(other.held_, false)) {}
    WindowUse& operator=(WindowUse&&) = delete;
    ~WindowUse();

   private:
    friend class MainProcess;
    WindowUse() = default;
    bool held_ = true;
  };
  // Waits until no other user holds the window, then holds it. For the auto-login job.
  [[nodiscard]] static WindowUse use_window();

  // The claim of the one auto-login job that may run. While it lives, switches are refused and
  // no other job may start; when it goes (however the job ended) cookie capture is on again.
  class AutoLoginClaim {
   public:
    AutoLoginClaim(AutoLoginClaim&& other) noexcept : held_(std::exchange(other.held_, false)) {}
    AutoLoginClaim& operator=(AutoLoginClaim&&) = delete;
    ~AutoLoginClaim();

   private:
    friend class MainProcess;
    AutoLoginClaim() = default;
    bool held_ = true;
  };
  // The claim, or nothing while another job holds it.
  [[nodiscard]] static std::optional<AutoLoginClaim> claim_auto_login();

  // The window's state read at one moment; never waits on the browser.
  struct Status {
    std::optional<std::int64_t> active_profile_id;
    bool capture_cookies = true;
    bool auto_login_running = false;
  };
  static Status status();

  static std::optional<std::int64_t> active_profile_id();
  static bool capture_cookies();
  static bool auto_login_running();
  // Capture stays off once the shutdown has begun.
  static void set_capture_cookies(bool on);
  static std::shared_ptr<ProcessItem> process_item();

  // The main URL of a marketplace type; "about:blank" for an unknown one.
  static std::string main_url(std::string_view type);
  static std::filesystem::path session_file(std::int64_t profile_id);

  // The capture timer's tick, on the event loop: runs do_capture_cookies on the capture thread,
  // unless the previous tick still runs there (then this one is skipped). Never blocks.
  static void request_capture_tick();
  // Whether a tick runs on the capture thread now (tests, benchmarks).
  static bool capture_running();

  // The shutdown duty: capture off for good, the window closed, the driver service stopped.
  static void shutdown();
};

}  // namespace kiosdeck::process
