#pragma once
#include <string>
#include <vector>

#include <sys/types.h>

namespace kiosdeck::platform {

// Starts argv[0] (looked up on PATH when it holds no slash) as the leader of a new process group,
// its standard streams on /dev/null and nothing else of the program open, with a parent-death
// signal: the kernel kills it (SIGKILL) when the program ends, however it ends. Forked from the
// spawner thread (see spawner_thread.h). The process id, or -1 when it could not be started.
pid_t spawn_tethered(const std::vector<std::string>& argv);

}  // namespace kiosdeck::platform
