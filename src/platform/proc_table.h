#pragma once
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace kiosdeck::platform {

// What /proc tells about one process.
struct ProcStat {
  char state = '?';  // 'R', 'S', 'Z' (ended, not yet reaped), ...
  pid_t parent = 0;
  pid_t group = 0;
};

std::optional<ProcStat> proc_stat(pid_t pid);
// Exists and has not ended. A zombie has ended: its parent (perhaps an init that never reaps) has
// only not collected it yet.
bool process_running(pid_t pid);
// The argument vector a process was started with; empty when it is gone or unreadable.
std::vector<std::string> command_line(pid_t pid);
// Every process id now.
std::vector<pid_t> all_processes();
// Whether any process of the group still runs (zombies do not count).
bool group_running(pid_t group);

}  // namespace kiosdeck::platform
