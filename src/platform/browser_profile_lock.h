#pragma once
#include <chrono>
#include <filesystem>
#include <optional>

#include <sys/types.h>

namespace kiosdeck::platform {

// Windows: Chrome holds the file `lockfile` in the folder open without sharing; it names no process,
// so the holder is always unknown there, and a browser of an earlier run is never left over (the
// job object of the driver ends it with the program).

// The process that Chrome's lock of the profile folder names. Chrome marks a folder it uses with
// the link `SingletonLock` whose target is "<host name>-<process id>"; a link of another host, or
// one that names no process id, gives nothing. The process may have ended since (a stale link).
std::optional<pid_t> browser_profile_lock_holder(const std::filesystem::path& profile_folder);

// Whether a running Chrome holds the profile folder: a lock whose process still runs.
bool browser_profile_in_use(const std::filesystem::path& profile_folder);

// Ends a browser that an earlier run of this program left holding `profile_folder`: the lock's
// process, but only when its command line names exactly that folder as its user-data-dir, so
// another Chrome of the user (or a process that took over the id) is never touched. It gets
// SIGTERM, and SIGKILL when it still runs after `grace`; then every process still naming the
// folder (its helpers) is killed. Bounded by `grace` and about one more second. True when a
// browser was ended.
bool end_browser_left_on(const std::filesystem::path& profile_folder,
                         std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

}  // namespace kiosdeck::platform
