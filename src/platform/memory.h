#pragma once

namespace kiosdeck::platform {

// Sets how many allocator pools the process's threads share. The bot's checker threads allocate in
// bursts at the same moments (their answers come together): threads sharing a pool then wait on its
// lock, and each wait is a sleep and a wake-up that cost more than the allocation. Each pool keeps
// its own high-water mark, though, so the resident size grows with the number of pools. Called once
// at start-up, before any other thread exists.
void limit_allocator_pools();

}  // namespace kiosdeck::platform
