#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kiosdeck::bench {

// Counts the passes the bot has finished; the end hook runs on the loop's thread.
class PassClock {
 public:
  using Clock = std::chrono::steady_clock;

  void pass_done() {
    {
      std::lock_guard lock(mutex_);
      ++passes_;
      last_ = Clock::now();
    }
    changed_.notify_all();
  }
  Clock::time_point wait_for(int passes) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return passes_ >= passes; });
    return last_;
  }
  void reset() {
    std::lock_guard lock(mutex_);
    passes_ = 0;
  }

 private:
  std::mutex mutex_;  // guards passes_ and last_
  std::condition_variable changed_;
  int passes_ = 0;
  Clock::time_point last_;
};

}  // namespace kiosdeck::bench
