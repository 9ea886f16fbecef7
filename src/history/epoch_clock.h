#pragma once
#include <cstdint>
#include <functional>

namespace kiosdeck::history {

// Seconds since the epoch (UTC). Handed in so that tests can move time by hours without waiting.
using EpochClock = std::function<std::int64_t()>;

std::int64_t system_epoch_seconds();

}  // namespace kiosdeck::history
