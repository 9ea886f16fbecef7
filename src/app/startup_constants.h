#pragma once
#include <atomic>

namespace kiosdeck::app {

// The run's constants: configs::build_constants() plus locating Chrome and probing its version
// through the driver (rebuilding USER_AGENT from it), then configs::set_constants(). Main thread,
// before any other thread exists. False when `cancel` was set during the probe: nothing of the
// probe runs any more, and start-up is to be abandoned.
bool compute_constants(const std::atomic<bool>* cancel = nullptr);

}  // namespace kiosdeck::app
