/*
 * Runs the one polling loop behind every element wait.
 */
#include "automation/polling.h"

#include <algorithm>
#include <chrono>

namespace kiosdeck::automation {

bool poll_each_second(int timeout_second, PauseClock& clock, const std::function<bool()>& attempt) {
  // A time-out of 30 gives 31 tries. Any time-out below -1 is held at zero tries, so false comes
  // back at once.
  const int tries = std::max(timeout_second + 1, 0);
  for (int counter = 0; counter < tries; ++counter) {
    if (attempt()) return true;
    clock.pause(std::chrono::seconds(1));
  }
  return false;
}

}  // namespace kiosdeck::automation
