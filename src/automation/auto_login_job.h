#pragma once
#include <memory>
#include <string>
#include <vector>

#include "automation/pause_clock.h"
#include "database/profile.h"
#include "monitor/profile_refresher.h"
#include "process/main_process.h"
#include "process/process_item.h"

namespace kiosdeck::automation {

// Live actions of the job besides its log records (livequeue::actions). AUTO_LOGIN_PROFILE per
// profile: {"Id", "state", "message"}, the state "running" when its turn begins, then "succeeded"
// (logged in after its refresh), "failed" (the message the flow or the refresh gave) or "skipped"
// (the job was stopped before its turn). AUTO_LOGIN_FINISHED once, after the job's closing lines:
// {"total", "succeeded", "failed", "skipped", "stopped"}.

// The separator line of the job's log.
inline constexpr std::string_view AUTO_LOGIN_SEPARATOR = "------------------";

// The auto-login job: logs each row in, in order, in the main window `process`, streaming every
// record of the window's process log as an AUTO_LOGINS_LOG live message. Per row: show the
// profile in the window, run its marketplace's flow with the stored credentials, save the
// browser's cookies into its session file whatever the result, refresh its status through
// `refresher` when the flow gave true (pages hear of the refreshed profile at once), and save the
// pending updates. Cookie capture is off while the job runs.
//
// A stop (AutoLoginStop) ends the job before the next profile: the rows not begun are reported as
// skipped and the log says how many, before its usual closing lines.
//
// `claim` is the job's claim of the window (the one job that may run), held until the job has
// ended in any way: while it lives, switches are refused and no other job starts, and its end
// turns capture on again.
//
// Blocks for minutes (the flows' waits and pauses): run it on a request worker, never on the
// event loop. Holds the main window for the whole handling of each profile. Never raises.
void auto_logins(process::MainProcess::AutoLoginClaim claim, std::shared_ptr<process::ProcessItem> process,
                 std::vector<database::Profile> rows, std::string opening_text,
                 std::shared_ptr<const monitor::ProfileRefresher> refresher, PauseClock& clock = real_clock());

}  // namespace kiosdeck::automation
