#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/profile_refresher.h"
#include "monitor/refresh_profile_status.h"

namespace kiosdeck::botengine {

class BotRun;

inline constexpr std::string_view BOT_LOGGER = "kiosdeck.botengine";

// The bot: a background loop that keeps refreshing the active profiles, at most N at a time,
// always those checked least recently, and writes each pass's updates in one flush. Class-level
// state and static operations only.
//
// Each start() makes a new pool of N + 1 threads (one for the loop, N for the refreshes) and a
// new loop. stop() clears the running flag and shuts the pool down without waiting: the refreshes
// in flight finish, the pass is flushed, and the loop ends without another pass. At most one loop
// runs passes at any time: a new loop waits for the end of the one before it, and a loop that
// was stopped never begins another pass, even when a new start has set the flag again.
class ParallelMethod {
 public:
  using ItemHook = monitor::ProfileHook;
  using EndHook = std::function<void(const std::vector<monitor::RefreshResult>&)>;
  using Refresher = std::shared_ptr<const monitor::ProfileRefresher>;

  static constexpr std::chrono::milliseconds DEFAULT_LOOPING_DELAY{3000};

  ParallelMethod() = delete;

  // Starts a new loop refreshing `bot_child_count` profiles per pass; does not look at the running
  // flag (callers do). A negative count throws std::invalid_argument before the flag or the pool
  // are touched; so does a pool the system cannot start (std::system_error). Should a previous
  // loop still run, it is stopped first.
  static void start(std::int64_t bot_child_count = 5);
  // Clears the running flag, shuts the pool down without waiting, and logs "Stooped".
  static void stop();
  static bool is_running() { return _is_running.load(); }

  // The hook handed to each refresh of a pass; read as each refresh is handed out.
  static void set_on_loop_item(ItemHook hook);
  static ItemHook on_loop_item();
  // The hook called with a pass's results after its flush; `name` is what the log calls it.
  static void set_on_loop_item_end(EndHook hook, std::string name);

  // What refreshes the profiles of a pass and saves the pass's updates; read once as each pass
  // begins. Not null. Until one is handed in, the engine uses one of its own, so that a bot started
  // directly still saves its passes.
  static void set_refresher(Refresher refresher);
  static Refresher refresher();

  // The pause between passes and after a selection that found nothing.
  static void set_looping_delay(std::chrono::milliseconds delay) { _looping_delay.store(delay.count()); }
  static std::chrono::milliseconds looping_delay() { return std::chrono::milliseconds(_looping_delay.load()); }

  // Queues BOT_STATUS_CHANGED with the running flag. Reading the flag and queueing are one step
  // under the engine's mutex, as is every change of the flag, so the last message queued always
  // tells the flag's last value.
  static void queue_status_message();

  // Program exit: the pass in progress completes and is flushed, no further pass begins (also not
  // after a pause or an empty selection), and this returns once the loop has ended. Refreshes
  // left running by a stopped pool are not waited for. The bot cannot run passes afterwards.
  static void shutdown();

  // Waits up to `timeout` for the latest loop to end; true when none runs any more.
  static bool wait_loop_ended(std::chrono::milliseconds timeout);
  // Loops running passes right now (0 or 1), for diagnostics.
  static int active_loops() { return active_loops_.load(); }

 private:
  static void run_looping(const std::shared_ptr<BotRun>& run);
  static void run_passes(const std::shared_ptr<BotRun>& run);
  // The mended failure path: a loop that ended on a failure while it was the running bot leaves
  // the flag false and tells the pages.
  static void end_failed_run(const std::shared_ptr<BotRun>& run);
  static bool may_continue(const BotRun& run);
  static const prettylog::Logger& logger();

  // Written by start() and stop() (under mutex_) and by a loop that failed; read by the loop and
  // the API at any time.
  static inline std::atomic<bool> _is_running{false};
  static inline std::atomic<std::int64_t> _looping_delay{DEFAULT_LOOPING_DELAY.count()};
  // Set once by shutdown(); ends every loop at its next look.
  static inline std::atomic<bool> closing_{false};
  static inline std::atomic<int> active_loops_{0};

  // The bot engine's mutex. Guards run_ (the pool and the loop's end of the latest start) and the
  // changes of _is_running, so that start() and stop() run one at a time. Lock order: taken after
  // the bot-command mutex of BotControl; under it only a run's own
  // leaf locks, the live-message queue's mutex and the log's lock (last) are taken. Never held
  // while waiting for a loop or a refresh.
  static inline std::mutex mutex_;
  static inline std::shared_ptr<BotRun> run_;

  // Guards the two hooks, the end hook's name and the refresher. A leaf lock, held only to copy or
  // replace them.
  static inline std::mutex hooks_mutex_;
  static inline ItemHook on_loop_item_;
  static inline EndHook on_loop_item_end_;
  static inline std::string on_loop_item_end_name_ = "on_loop_item_end";
  static inline Refresher refresher_ = std::make_shared<const monitor::ProfileRefresher>();
};

}  // namespace kiosdeck::botengine
