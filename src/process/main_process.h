#pragma once
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "database/row.h"
#include "process/process_item.h"

namespace kiosdeck::process {

// The single interactive browser window, bound to the profile it shows. The user opens a profile
// in it; its saved cookies are loaded, and from then on the capture writes the window's cookies
// back into that profile's session file every second. Class-level state only.
//
// Locks, in the order they may be taken:
//   1. window use (use_window()): held for a whole switch_profile, and by an auto-login job for
//      the whole handling of one profile, so no two of them replace the window's cookies at once
//      and no capture writes one profile's cookies into another's file.
//   2. the main-window mutex: guards the fields below. Taken only to read or write them, except
//      by the capture tick, which holds it while it saves the cookies (so a switch that clears the
//      active profile waits for a tick that is writing).
//   3. a session file's write lock (taken by the save inside the tick).
class MainProcess {
 public:
  MainProcess() = delete;

  static constexpr std::string_view process_name = "Profile#main";

  // The open window, or a new one (Part of the process table). Throws CustomException.
  static std::shared_ptr<ProcessItem> create_process();
  // Closes the window when one was opened; every error is ignored.
  static void close_process();
  // Shows the profile (a Profiles row; Id and Type are used) in the window: clears the active
  // profile, loads its session file and sets it active. Takes the window-use lock itself; browser
  // errors reach the caller and leave no profile active.
  static void switch_profile(const database::Row& profile);
  // switch_profile for a caller that already holds the window-use lock.
  static void switch_profile_locked(const database::Row& profile);
  // One capture tick: saves the window's cookies into the active profile's session file, when a
  // profile is active and capture is on.
  static void do_capture_cookies();

  // The window-use lock (1. above). Keep the returned lock for the whole use of the window.
  [[nodiscard]] static std::unique_lock<std::mutex> use_window();

  static std::optional<std::int64_t> active_profile_id();
  static bool capture_cookies();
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

  // The shutdown duty: capture off, the window closed, the driver service stopped.
  static void shutdown();
};

}  // namespace kiosdeck::process
