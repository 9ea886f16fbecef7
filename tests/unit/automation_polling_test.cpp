// The counting rule shared by every element wait, in virtual time.
#include <gtest/gtest.h>

#include "automation/polling.h"
#include "unit/automation_virtual_clock.h"

namespace kiosdeck::automation {
namespace {

// One row of the table: the time-out, the try on which the check first answers true, and the
// expected result, number of tries and virtual seconds paused.
struct PollCase {
  int timeout;
  int succeeds_on_try;  // 0: never
  bool result;
  int tries;
  int paused_seconds;
};

TEST(AutomationPolling, ATimeOutOfNGivesAtMostNPlusOneTriesEachMissFollowedByAPause) {
  const PollCase cases[] = {
      {30, 0, false, 31, 31}, {60, 0, false, 61, 61}, {3, 0, false, 4, 4},    {5, 0, false, 6, 6},
      {10, 0, false, 11, 11}, {0, 0, false, 1, 1},    {30, 1, true, 1, 0},    {30, 31, true, 31, 30},
      {30, 32, false, 31, 31}, {0, 1, true, 1, 0},
  };
  for (const auto& c : cases) {
    testing::VirtualClock clock;
    int tries = 0;
    // The check counts its calls and is true only on the call numbered succeeds_on_try. With
    // time-out 30, success on try 31 ends true after 31 tries and 30 pauses, while try 32 is never
    // reached: 31 tries and 31 pauses end false.
    const bool result = poll_each_second(c.timeout, clock, [&] { return ++tries == c.succeeds_on_try; });
    SCOPED_TRACE("timeout " + std::to_string(c.timeout) + ", success on try " + std::to_string(c.succeeds_on_try));
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(tries, c.tries);
    EXPECT_EQ(clock.elapsed(), std::chrono::seconds(c.paused_seconds));
    EXPECT_EQ(clock.pauses(), c.paused_seconds) << "pauses of one second each";
  }
}

}  // namespace
}  // namespace kiosdeck::automation
