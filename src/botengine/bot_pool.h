#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>

namespace kiosdeck::botengine {

// Raised by BotPool::submit once the pool has been shut down.
class PoolShutDownError : public std::runtime_error {
 public:
  PoolShutDownError() : std::runtime_error("cannot schedule new futures after shutdown") {}
};

// The bot's pool: a fixed number of threads, all started by the constructor, with one first-in,
// first-out queue. shutdown() does not wait: it refuses new work, lets queued and running work
// run to its end, and each thread ends once it finds the queue empty. The threads own the pool's
// state together with this object, so a pool dropped while work still runs stays valid until the
// last thread has left; no thread is ever joined by a caller.
class BotPool {
 public:
  // Throws std::system_error when the system refuses a thread; the threads already started end.
  explicit BotPool(std::size_t threads);
  // Shuts the pool down (without waiting).
  ~BotPool();
  BotPool(const BotPool&) = delete;
  BotPool& operator=(const BotPool&) = delete;

  // Any thread. Throws PoolShutDownError after shutdown(). Work that throws is logged and the
  // thread goes on.
  void submit(std::function<void()> work);
  // Any thread; a second call changes nothing.
  void shutdown();

  std::size_t size() const { return size_; }

 private:
  struct State;
  static void run_worker(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
  std::size_t size_;
};

}  // namespace kiosdeck::botengine
