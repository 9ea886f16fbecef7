#pragma once
#include <chrono>

namespace kiosdeck::automation {

// Where the log-in flows take the time and their pauses from. The flows block their worker for
// minutes at a time (verification and one-time-code waits); tests replace the clock with a
// virtual one so that those waits run in no real time.
class PauseClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  virtual ~PauseClock() = default;
  virtual time_point now() = 0;
  virtual void pause(std::chrono::milliseconds duration) = 0;
};

// The steady clock and sleeps of the calling thread. Stateless, shared by every flow.
PauseClock& real_clock();

}  // namespace kiosdeck::automation
