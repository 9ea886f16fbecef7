#include "platform/spawner_thread.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace kiosdeck::platform {
namespace {

class SpawnerThread {
 public:
  SpawnerThread() : thread_([this] { run(); }) {}
  // Only at the end of a program that exits normally (the program itself ends with _Exit):
  // joining ends the thread, and with it the tethered children, which is what the end means.
  ~SpawnerThread() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  SpawnerThread(const SpawnerThread&) = delete;
  SpawnerThread& operator=(const SpawnerThread&) = delete;

  void run_job(const std::function<void()>& job) {
    std::packaged_task<void()> task(job);
    auto done = task.get_future();
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(task));
    }
    wake_.notify_one();
    done.get();  // rethrows what the job threw
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    while (true) {
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      auto task = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  // Guards jobs_ and stopping_; a leaf lock, never held while a job runs.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the members above exist
};

}  // namespace

void run_on_spawner_thread(const std::function<void()>& job) {
  static SpawnerThread spawner;
  spawner.run_job(job);
}

}  // namespace kiosdeck::platform
