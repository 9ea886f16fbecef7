#pragma once

namespace kiosdeck::platform {

// A loopback TCP port that was free a moment ago (the system's pick); 0 when none could be had.
int free_loopback_port();

}  // namespace kiosdeck::platform
