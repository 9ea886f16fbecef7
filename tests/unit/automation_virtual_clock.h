#pragma once
// A clock for the log-in flows whose pauses take no real time, with actions scheduled at virtual
// moments: a user who finishes a verification by hand after 40 seconds is an action at 40 s.
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "automation/pause_clock.h"

namespace kiosdeck::automation::testing {

class VirtualClock final : public PauseClock {
 public:
  time_point now() override {
    std::lock_guard lock(mutex_);
    return start_ + elapsed_;
  }
  // Advances the virtual time, then runs every action whose moment has come, in time order.
  // A short real sleep lets the browser settle what an action started.
  void pause(std::chrono::milliseconds duration) override {
    std::multimap<std::chrono::milliseconds, std::function<void()>> due;
    {
      std::lock_guard lock(mutex_);
      elapsed_ += duration;
      ++pauses_;
      auto end = actions_.upper_bound(elapsed_);
      due.insert(actions_.begin(), end);
      actions_.erase(actions_.begin(), end);
    }
    for (auto& [moment, action] : due) action();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  void at(std::chrono::milliseconds moment, std::function<void()> action) {
    std::lock_guard lock(mutex_);
    actions_.emplace(moment, std::move(action));
  }
  std::chrono::milliseconds elapsed() const {
    std::lock_guard lock(mutex_);
    return elapsed_;
  }
  int pauses() const {
    std::lock_guard lock(mutex_);
    return pauses_;
  }

 private:
  mutable std::mutex mutex_;  // guards every member below; never held while an action runs
  time_point start_ = std::chrono::steady_clock::now();
  std::chrono::milliseconds elapsed_{0};
  int pauses_ = 0;
  std::multimap<std::chrono::milliseconds, std::function<void()>> actions_;
};

}  // namespace kiosdeck::automation::testing
