#pragma once

namespace kiosdeck::automation {

// The seller's request to stop the running auto-login job. The job looks at it before each
// profile, so a stop ends the job after the profile under way; the job then ends as always (its
// closing lines, its claim released, capture on again).
//
// One flag for the one job that may run (MainProcess::claim_auto_login). Only the holder of the
// claim clears it, right after claiming and before the window opens, so a stop meant for an
// earlier job never stops the next one, and a stop while the window opens or the job is handed to
// a worker is kept. Any thread; an atomic flag, no lock.
class AutoLoginStop {
 public:
  AutoLoginStop() = delete;

  // For the claim holder only.
  static void clear();
  // Asks the running job to stop; false when no job runs (nothing is asked then).
  static bool request();
  static bool requested();
};

}  // namespace kiosdeck::automation
