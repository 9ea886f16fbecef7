#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kiosdeck::httpserver {

// A pool of at most `max_threads` threads with one first-in, first-out queue without limit.
// Threads are started as work needs them, up to the maximum, and then reused.
// Work that throws is caught and logged; the thread goes on with the next work.
class WorkerPool {
 public:
  explicit WorkerPool(std::size_t max_threads);
  // Drops work that has not started, waits for running work to end and joins the threads.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Any thread. Ignored once the pool is being destroyed.
  void submit(std::function<void()> work);

  std::size_t max_threads() const { return max_threads_; }
  std::size_t thread_count() const;
  std::size_t queued() const;

 private:
  void run_worker();

  // Takes the next work if there is some, without waiting.
  bool try_take(std::function<void()>& work);
  bool wait_for_work(std::function<void()>& work);

  const std::size_t max_threads_;
  // Guards queue_, threads_, idle_, sleeping_ and stopping_. A leaf lock: never held while work
  // runs and no other lock is taken under it.
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;      // threads between two works (spinning or asleep)
  std::size_t sleeping_ = 0;  // of those, the ones blocked on wake_
  bool stopping_ = false;
  // A thread that has just finished looks for more work for a moment before it sleeps: under
  // load the next work is usually there by then, which saves a sleep and a wake-up per request.
  // At most MAX_SPINNERS threads do so at a time.
  static constexpr int MAX_SPINNERS = 2;
  std::atomic<std::size_t> queued_{0};  // queue_.size(), readable without the lock
  std::atomic<int> spinners_{0};
};

}  // namespace kiosdeck::httpserver
