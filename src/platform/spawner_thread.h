#pragma once
#include <functional>

namespace kiosdeck::platform {

// Runs `job` on the one spawner thread of the program and returns when it is done.
//
// Linux delivers a child's parent-death signal when the *thread* that forked it ends, not the
// process. Children that must end with the program (tethered children) are therefore forked from
// this thread, which lives until the program ends, never from a worker that may finish first.
void run_on_spawner_thread(const std::function<void()>& job);

}  // namespace kiosdeck::platform
