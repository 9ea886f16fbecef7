#pragma once
#include <cstdint>
#include <memory>
#include <mutex>

#include "monitor/profile_refresher.h"

namespace kiosdeck::botengine {

// The bot commands as one step each with the look at the running flag, for the bot API and the
// settings write alike, so concurrent requests never start two bots. Request worker threads.
class BotControl {
 public:
  BotControl() = delete;

  // Unless the bot runs: hands it `refresher` (not null), sets the item hook to the refresher's live page
  // hook (UPDATED_PROFILE per refreshed profile) and starts it with bot_multiple_process (5 when
  // not stored). Then queues BOT_STATUS_CHANGED. Returns the running flag as it is afterwards.
  static bool start(std::shared_ptr<const monitor::ProfileRefresher> refresher);
  // Stops the bot if it runs, then queues BOT_STATUS_CHANGED. Returns the running flag.
  static bool stop();
  // The running flag, read under the command mutex.
  static bool status();

  // The settings write's restart: when the bot runs, stops it and starts it again with `count`,
  // as one step with the check; the item hook and the refresher stay and no status message is queued. Returns
  // whether it restarted. A start that fails leaves the bot stopped and throws.
  static bool restart_if_running(std::int64_t count);

 private:
  // The bot-command mutex: testing the running flag and the start or stop that follows are one
  // step under it. Lock order: taken before the bot engine's mutex (which start, stop and the
  // status message take); the log's lock last. Held across start and stop, which never wait for
  // the loop or a refresh.
  static inline std::mutex command_mutex_;
};

}  // namespace kiosdeck::botengine
