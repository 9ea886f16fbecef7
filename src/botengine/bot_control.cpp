/*
 * Runs each bot command under one mutex, so the check of ParallelMethod's running flag and the
 * start or stop it leads to cannot interleave with another request. start hands over the refresher
 * and item hook before the pool starts, and restart_if_running changes only the pool size.
 */
#include "botengine/bot_control.h"

#include "botengine/parallel_method.h"
#include "database/setting_model.h"

namespace kiosdeck::botengine {

bool BotControl::start(std::shared_ptr<const monitor::ProfileRefresher> refresher) {
  std::lock_guard lock(command_mutex_);
  if (!ParallelMethod::is_running()) {
    // The refresher first: it refuses a null one before anything reads it.
    ParallelMethod::set_refresher(refresher);
    ParallelMethod::set_on_loop_item(refresher->page_hook(monitor::PageNotice::live));
    const auto count = database::SettingModel::get_setting(database::BOT_MULTIPLE_PROCESS,
                                                           database::DEFAULT_BOT_MULTIPLE_PROCESS);
    // The stored setting is read as a 64-bit integer; a negative value makes ParallelMethod::start
    // throw before the flag changes.
    ParallelMethod::start(count.get<std::int64_t>());
  }
  // Queued even when the bot already ran, so a repeated start still reports the current flag.
  ParallelMethod::queue_status_message();
  return ParallelMethod::is_running();
}

bool BotControl::stop() {
  std::lock_guard lock(command_mutex_);
  if (ParallelMethod::is_running()) ParallelMethod::stop();
  ParallelMethod::queue_status_message();
  return ParallelMethod::is_running();
}

bool BotControl::status() {
  std::lock_guard lock(command_mutex_);
  return ParallelMethod::is_running();
}

bool BotControl::restart_if_running(std::int64_t count) {
  std::lock_guard lock(command_mutex_);
  if (!ParallelMethod::is_running()) return false;
  ParallelMethod::stop();
  ParallelMethod::start(count);
  return true;
}

}  // namespace kiosdeck::botengine
