/*
 * Runs submitted functions on threads that are started on demand, up to a fixed maximum. submit
 * queues work under mutex_ and then either starts a thread or wakes a sleeping one. Each thread
 * loops in run_worker, and its wait_for_work spins on try_take for a short while before it blocks
 * on wake_. submit chooses between starting and waking by reading idle_ and sleeping_.
 */
#include "httpserver/worker_pool.h"

#include <exception>

#include "prettylog/logger.h"

namespace kiosdeck::httpserver {

// A maximum of 0 becomes 1, since with no thread allowed no submitted work would ever run.
WorkerPool::WorkerPool(std::size_t max_threads) : max_threads_(max_threads == 0 ? 1 : max_threads) {}

WorkerPool::~WorkerPool() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
    queued_.store(0);
    // The threads are joined only after the lock is released, because each exiting worker must
    // take mutex_ to see stopping_.
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (auto& thread : threads) {
    if (thread.joinable()) thread.join();
  }
}

void WorkerPool::submit(std::function<void()> work) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(work));
    queued_.store(queue_.size(), std::memory_order_release);
    // A thread starts only when queued work outnumbers the threads between works. With idle_ at 1,
    // a second queued item starts a thread if the pool is below its maximum.
    if (queue_.size() > idle_ && threads_.size() < max_threads_) {
      threads_.emplace_back([this] { run_worker(); });
      return;  // the new thread takes the work
    }
    // Spinning threads find the work by themselves; wake a sleeper only for what they cannot take.
    const std::size_t spinning = idle_ - sleeping_;
    wake = sleeping_ > 0 && queue_.size() > spinning;
  }
  if (wake) wake_.notify_one();
}

std::size_t WorkerPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

std::size_t WorkerPool::queued() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

bool WorkerPool::try_take(std::function<void()>& work) {
  // The atomic copy is read first, so a spinning thread takes no lock while the queue is empty.
  if (queued_.load(std::memory_order_acquire) == 0) return false;
  std::lock_guard lock(mutex_);
  if (queue_.empty() || stopping_) return false;
  work = std::move(queue_.front());
  queue_.pop_front();
  queued_.store(queue_.size(), std::memory_order_release);
  --idle_;
  return true;
}

bool WorkerPool::wait_for_work(std::function<void()>& work) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    ++idle_;
  }
  int spinners = spinners_.load(std::memory_order_relaxed);
  // If another thread changed the count between the load and the exchange, the exchange fails and
  // this thread goes straight to sleep without spinning.
  const bool spin = spinners < MAX_SPINNERS && spinners_.compare_exchange_strong(spinners, spinners + 1);
  if (spin) {
    bool found = false;
    for (int i = 0; i < 200 && !found; ++i) {
      found = try_take(work);
      if (!found) std::this_thread::yield();
    }
    spinners_.fetch_sub(1);
    if (found) return true;
  }
  std::unique_lock lock(mutex_);
  ++sleeping_;
  wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
  --sleeping_;
  --idle_;
  if (stopping_) return false;
  work = std::move(queue_.front());
  queue_.pop_front();
  queued_.store(queue_.size(), std::memory_order_release);
  return true;
}

void WorkerPool::run_worker() {
  for (;;) {
    std::function<void()> work;
    if (!wait_for_work(work)) return;
    try {
      work();
    } catch (const std::exception& error) {
      prettylog::get_logger("httpserver.general").exception(error, "Work on the worker pool failed");
    } catch (...) {
      prettylog::get_logger("httpserver.general").error("Work on the worker pool failed with an unknown error");
    }
  }
}

}  // namespace kiosdeck::httpserver
