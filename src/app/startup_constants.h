#pragma once

namespace kiosdeck::app {

// The run's constants: configs::build_constants() plus locating Chrome and probing its version
// through the driver (rebuilding USER_AGENT from it), then configs::set_constants(). Main thread,
// before any other thread exists.
void compute_constants();

}  // namespace kiosdeck::app
