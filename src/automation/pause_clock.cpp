/*
 * Provides the one process-wide real clock: steady-clock time and sleeps of the calling thread,
 * built on first use.
 */
#include "automation/pause_clock.h"

#include <thread>

namespace kiosdeck::automation {
namespace {

class RealClock final : public PauseClock {
 public:
  time_point now() override { return std::chrono::steady_clock::now(); }
  void pause(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

PauseClock& real_clock() {
  static RealClock clock;
  return clock;
}

}  // namespace kiosdeck::automation
