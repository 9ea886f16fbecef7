#pragma once
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <variant>

#include "monitor/refresh_profile_status.h"

namespace kiosdeck::botengine {

// The refreshes of one pass report here as each completes; the loop takes the outcomes in that
// order. Shared by the loop and the refresh tasks, so it outlives a loop that left early.
class PassOutcomes {
 public:
  using Outcome = std::variant<monitor::RefreshResult, std::exception_ptr>;

  void add(Outcome outcome) {
    {
      std::lock_guard lock(mutex_);
      done_.push_back(std::move(outcome));
    }
    changed_.notify_one();
  }

  // Blocks until a refresh not yet taken has completed.
  Outcome next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !done_.empty(); });
    Outcome outcome = std::move(done_.front());
    done_.pop_front();
    return outcome;
  }

 private:
  // Guards done_. A leaf lock, held only to append or take one outcome.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Outcome> done_;
};

}  // namespace kiosdeck::botengine
