#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <future>
#include <mutex>

#include "botengine/bot_pool.h"

namespace kiosdeck::botengine {

// One start of the bot: its pool, its loop's end, and its own stop mark. The mark, not the
// process-wide running flag, is what ends a loop, so a loop stopped just before a new start never
// begins another pass under the new start's flag.
class BotRun {
 public:
  // `children`: refreshes per pass; the pool gets one thread more for the loop. `previous_loop`:
  // the end of the loop of the run before, which this run's loop waits for before its first
  // pass, so that no two loops ever run passes at the same time.
  BotRun(std::size_t children, std::shared_future<void> previous_loop)
      : pool(children + 1), pass_size(children), previous_loop(std::move(previous_loop)), loop_end(loop_done.get_future().share()) {}

  BotPool pool;
  const std::size_t pass_size;
  const std::shared_future<void> previous_loop;
  std::promise<void> loop_done;  // set once by the loop as it ends
  const std::shared_future<void> loop_end;

  // Marks the run stopped, wakes its pause and shuts its pool down (without waiting).
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    wake_.notify_all();
    pool.shutdown();
  }

  bool stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
  }

  // Sleeps `delay`, or less when the run is stopped or `interrupted()` turns true (checked when
  // woken by wake_up()).
  template <class Pred>
  void pause(std::chrono::milliseconds delay, Pred interrupted) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, delay, [&] { return stopped_ || interrupted(); });
  }

  void wake_up() {
    { std::lock_guard lock(mutex_); }
    wake_.notify_all();
  }

 private:
  // Guards stopped_ and is the pause's sleeping lock. A leaf lock: nothing else is taken under it.
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopped_ = false;
};

}  // namespace kiosdeck::botengine
