#pragma once
#include <functional>

#include "automation/pause_clock.h"

namespace kiosdeck::automation {

// The polling rule of every element wait: while the count of tries does not exceed
// `timeout_second`, try once and return true on success, else pause one second. A time-out of N
// therefore makes at most N + 1 tries, and every miss, the last one included, is followed by a
// pause; a time-out of 0 makes one try.
bool poll_each_second(int timeout_second, PauseClock& clock, const std::function<bool()>& attempt);

}  // namespace kiosdeck::automation
