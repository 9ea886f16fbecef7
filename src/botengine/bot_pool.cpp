/*
 * Runs queued work on a fixed set of detached threads that share one State with the pool object
 * through shared_ptr. submit appends to the deque and wakes one thread, and shutdown sets a flag
 * and wakes all. Each worker takes work in arrival order and leaves only when the pool is shut
 * down and the queue is empty.
 */
#include "botengine/bot_pool.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "prettylog/logger.h"

namespace kiosdeck::botengine {

struct BotPool::State {
  // Guards queue and shut_down. A leaf lock: held only to queue or take one work or to mark the
  // shutdown, never while work runs.
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> queue;
  bool shut_down = false;
};

BotPool::BotPool(std::size_t threads) : state_(std::make_shared<State>()), size_(threads) {
  try {
    // Each thread captures its own copy of state_, which keeps the State alive after the pool
    // object is destroyed.
    for (std::size_t i = 0; i < threads; ++i) std::thread([state = state_] { run_worker(state); }).detach();
  } catch (...) {
    // Without this, threads already started would wait forever on an empty queue; shutting down
    // lets them exit before the error is rethrown.
    shutdown();
    throw;
  }
}

BotPool::~BotPool() { shutdown(); }

void BotPool::submit(std::function<void()> work) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->shut_down) throw PoolShutDownError();
    state_->queue.push_back(std::move(work));
  }
  state_->wake.notify_one();
}

void BotPool::shutdown() {
  {
    std::lock_guard lock(state_->mutex);
    state_->shut_down = true;
  }
  state_->wake.notify_all();
}

void BotPool::run_worker(const std::shared_ptr<State>& state) {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(state->mutex);
      state->wake.wait(lock, [&] { return state->shut_down || !state->queue.empty(); });
      if (state->queue.empty()) return;  // shut down and nothing left to run
      work = std::move(state->queue.front());
      state->queue.pop_front();
    }
    try {
      work();
    } catch (const std::exception& error) {
      prettylog::get_logger("kiosdeck.botengine").exception(error, "Work on the bot pool failed");
    } catch (...) {
      prettylog::get_logger("kiosdeck.botengine").error("Work on the bot pool failed with an unknown error");
    }
  }
}

}  // namespace kiosdeck::botengine
