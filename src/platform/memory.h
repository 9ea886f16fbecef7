#pragma once

namespace kiosdeck::platform {

// Caps the allocator's per-thread pools. The bot's checker threads each allocate in bursts; with
// a pool per thread every pool keeps its own high-water mark, and the resident size grows with the
// number of checkers. Called once at start-up, before any other thread exists.
void limit_allocator_pools();

}  // namespace kiosdeck::platform
