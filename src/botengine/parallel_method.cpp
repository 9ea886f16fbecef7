/*
 * Drives the bot's start and stop and its pass loop. start builds a BotRun whose first pool task
 * is run_looping. Each pass hands one refresh per selected profile to the pool, takes exactly that
 * many outcomes from PassOutcomes, saves through the pass's refresher and fires the end hook.
 * mutex_ guards run_ and the flag changes, hooks_mutex_ guards the hooks and the refresher, and a
 * loop ends once may_continue turns false.
 */
#include "botengine/parallel_method.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "botengine/bot_clock.h"
#include "botengine/bot_run.h"
#include "botengine/pass_outcomes.h"
#include "database/profile_model.h"
#include "livequeue/live_actions.h"
#include "livequeue/live_queue.h"

namespace kiosdeck::botengine {
namespace {

using database::Profile;
using monitor::RefreshResult;

// A future that is already ready, so the first start's loop begins at once instead of waiting on
// an earlier run.
std::shared_future<void> ended_future() {
  std::promise<void> done;
  done.set_value();
  return done.get_future().share();
}

std::string id_list(const std::vector<Profile>& profiles) {
  std::string text = "[";
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(profiles[i].Id);
  }
  return text + "]";
}

// The pass's proxies and alert setting, read once. A failed read leaves each refresh to read its
// own, which then fails or succeeds as it would have without the pass's read.
std::shared_ptr<const monitor::PassReads> pass_reads(const std::vector<Profile>& profiles, const prettylog::Logger& log) {
  try {
    return std::make_shared<const monitor::PassReads>(monitor::PassReads::read(profiles));
  } catch (const std::exception& error) {
    log.debug("Pass reads failed, each check reads its own: {}", error.what());
    return nullptr;
  }
}

}  // namespace

const prettylog::Logger& ParallelMethod::logger() { return prettylog::get_logger(BOT_LOGGER); }

void ParallelMethod::set_on_loop_item(ItemHook hook) {
  std::lock_guard lock(hooks_mutex_);
  on_loop_item_ = std::move(hook);
}

ParallelMethod::ItemHook ParallelMethod::on_loop_item() {
  std::lock_guard lock(hooks_mutex_);
  return on_loop_item_;
}

void ParallelMethod::set_on_loop_item_end(EndHook hook, std::string name) {
  std::lock_guard lock(hooks_mutex_);
  on_loop_item_end_ = std::move(hook);
  on_loop_item_end_name_ = std::move(name);
}

void ParallelMethod::set_refresher(Refresher refresher) {
  if (!refresher) throw std::invalid_argument("the bot needs a refresher");
  std::lock_guard lock(hooks_mutex_);
  refresher_ = std::move(refresher);
}

ParallelMethod::Refresher ParallelMethod::refresher() {
  std::lock_guard lock(hooks_mutex_);
  return refresher_;
}

void ParallelMethod::start(std::int64_t bot_child_count) {
  if (bot_child_count < 0)
    throw std::invalid_argument(fmt::format("the bot needs a pool of at least one thread (count {})", bot_child_count));

  std::lock_guard lock(mutex_);
  // Taken under mutex_ before run_ is replaced, so the new loop chains onto the loop of the latest
  // run, whatever its state.
  const std::shared_future<void> previous_loop = run_ ? run_->loop_end : ended_future();
  // Made first: when the system refuses the threads, the flag and the current pool stay as they were.
  auto run = std::make_shared<BotRun>(static_cast<std::size_t>(bot_child_count), previous_loop);
  if (run_ && !run_->stopped()) run_->stop();
  run_ = run;
  _is_running.store(true);
  run->pool.submit([run] { run_looping(run); });
}

void ParallelMethod::stop() {
  {
    std::lock_guard lock(mutex_);
    _is_running.store(false);
    if (run_) run_->stop();
  }
  logger().info("Stooped");
}

void ParallelMethod::queue_status_message() {
  std::lock_guard lock(mutex_);
  livequeue::add_action_message(livequeue::actions::BOT_STATUS_CHANGED, {{"is_running", _is_running.load()}});
}

void ParallelMethod::shutdown() {
  // Set before run_ is read, so a start made after this still creates a loop, but may_continue
  // ends it before any pass.
  closing_.store(true);
  std::shared_ptr<BotRun> run;
  {
    std::lock_guard lock(mutex_);
    run = run_;
  }
  if (!run) return;
  run->wake_up();
  run->loop_end.wait();
}

bool ParallelMethod::wait_loop_ended(std::chrono::milliseconds timeout) {
  std::shared_ptr<BotRun> run;
  {
    std::lock_guard lock(mutex_);
    run = run_;
  }
  return !run || run->loop_end.wait_for(timeout) == std::future_status::ready;
}

bool ParallelMethod::may_continue(const BotRun& run) {
  return _is_running.load() && !run.stopped() && !closing_.load();
}

void ParallelMethod::run_looping(const std::shared_ptr<BotRun>& run) {
  run->previous_loop.wait();
  ++active_loops_;
  logger().info("Started...");
  try {
    run_passes(run);
  } catch (const std::exception& error) {
    logger().log(prettylog::Level::ERROR, fmt::format("Pararel bot error: {}", error.what()),
                 prettylog::describe_exception(error));
    end_failed_run(run);
  } catch (...) {
    logger().error("Pararel bot error: unknown error");
    end_failed_run(run);
  }
  // A loop that has ended leaves its threads nothing more to do.
  run->pool.shutdown();
  --active_loops_;
  // Set last, after the pool shutdown and the counter drop, so anyone waiting on loop_end sees a
  // finished loop.
  run->loop_done.set_value();
}

void ParallelMethod::end_failed_run(const std::shared_ptr<BotRun>& run) {
  std::lock_guard lock(mutex_);
  if (run_ != run || !_is_running.load()) return;  // stopped or replaced: the flag is not this loop's
  _is_running.store(false);
  livequeue::add_action_message(livequeue::actions::BOT_STATUS_CHANGED, {{"is_running", false}});
}

void ParallelMethod::run_passes(const std::shared_ptr<BotRun>& run) {
  const auto& log = logger();
  // Only program exit interrupts a pause here; a stop wakes the pause through the run's own
  // stopped mark.
  auto interrupted = [] { return closing_.load(); };
  while (may_continue(*run)) {
    // The `pass_size` active profiles checked least recently (never-checked ones, LastCheck 0, first).
    const std::vector<Profile> rows = database::ProfileModel::least_recently_checked(run->pass_size);
    if (rows.empty()) {
      log.debug("Skip, tidak ada profile untuk diproses");
      run->pause(looping_delay(), interrupted);
      continue;
    }

    log.info("Memproses profile: {}", id_list(rows));
    log.debug("Start time: {}", pass_time_text());

    auto outcomes = std::make_shared<PassOutcomes>();
    // Null when the read failed, so reads.get() passes nullptr to each refresh.
    const auto reads = pass_reads(rows, log);
    // Read once: the pass refreshes and saves through the same one, and refreshes still running
    // after a failed hand-out keep it alive.
    const Refresher pass_refresher = refresher();
    std::size_t handed_out = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // Loggers are named per slot: the third profile of a pass logs as kiosdeck.botengine.bot_3,
      // and the same slot reuses that name in every pass.
      const auto* slot_logger = &prettylog::get_logger(fmt::format("kiosdeck.botengine.bot_{}", i + 1));
      // Each task holds shared copies of outcomes, reads and the refresher, so they stay valid
      // after the loop has left; the item hook is read once per task.
      run->pool.submit([outcomes, reads, pass_refresher, row = rows[i], slot_logger, hook = on_loop_item()] {
        try {
          outcomes->add(pass_refresher->refresh(row, slot_logger, hook, reads.get()));
        } catch (...) {
          // A refresh that throws is still reported, so the number of outcomes always matches the
          // number of tasks that ran.
          outcomes->add(std::current_exception());
        }
      });
      // next() below is called exactly handed_out times; counting a task that never got queued
      // would block it forever.
      ++handed_out;
    }

    std::vector<RefreshResult> results;
    results.reserve(handed_out);
    // Outcomes arrive in completion order, not row order, so results may list profiles in a
    // different order than rows.
    for (std::size_t i = 0; i < handed_out; ++i) {
      auto outcome = outcomes->next();
      if (auto* result = std::get_if<RefreshResult>(&outcome)) {
        results.push_back(std::move(*result));
        continue;
      }
      try {
        std::rethrow_exception(std::get<std::exception_ptr>(outcome));
      } catch (const std::exception& error) {
        log.log(prettylog::Level::WARNING, "", prettylog::describe_exception(error));
        log.warning("Bot get result error: {}", error.what());
      } catch (...) {
        log.warning("Bot get result error: unknown error");
      }
    }

    log.info("saving update to database...");
    // One save for the whole pass, made after every handed-out refresh has reported, through the
    // same refresher those refreshes used.
    pass_refresher->save();
    log.info("saved data...");

    EndHook end_hook;
    std::string end_hook_name;
    {
      // The hook and its name are copied under the lock and called outside it, so the hook may
      // itself call set_on_loop_item_end without a deadlock.
      std::lock_guard lock(hooks_mutex_);
      end_hook = on_loop_item_end_;
      end_hook_name = on_loop_item_end_name_;
    }
    log.debug("Firing hook 'on_loop_item_end': {}", end_hook_name);
    if (end_hook) end_hook(results);

    log.debug("End time: {}", pass_time_text());

    if (may_continue(*run)) {
      log.info("--- Delaying {} seconds", seconds_text(looping_delay()));
      run->pause(looping_delay(), interrupted);
    }
  }
}

}  // namespace kiosdeck::botengine
