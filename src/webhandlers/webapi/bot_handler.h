#pragma once
#include <cstdint>
#include <mutex>
#include <string_view>

#include <nlohmann/json.hpp>

#include "database/row.h"
#include "webhandlers/commons/base_handler.h"

namespace kiosdeck::webhandlers {

// Queues UPDATED_PROFILE with `profile` as its data: the bot's item hook, and the callback of the
// auto-login job's refreshes. Any thread.
void broadcast_profiles_updated(const database::Row& profile);

// GET /api/bot/(start|stop|status). Every answer: {"success": true, "bot_is_running": flag}.
// start and stop queue BOT_STATUS_CHANGED with the flag after the request; status queues nothing.
class BotHandler : public BaseHandler {
 public:
  BotHandler() { _available_request_methods = {"GET"}; }

  // The work of one command (request worker thread). start sets the item hook to
  // broadcast_profiles_updated and starts the bot with bot_multiple_process (5 when not stored)
  // unless it runs; stop stops it if it runs. Throws std::invalid_argument for another command.
  static nlohmann::ordered_json run_command(std::string_view command);

  // The settings write's restart: when the bot runs, stops it and starts it again with `count`,
  // as one step with the check; the item hook stays and no status message is queued. Returns
  // whether it restarted. A start that fails leaves the bot stopped and throws.
  static bool restart_if_running(std::int64_t count);

 protected:
  void get(const ExchangePtr& exchange) override;

 private:
  // The bot-command mutex: testing the running flag and the start or stop that follows are one
  // step under it, for the bot commands and the settings restart alike, so concurrent requests
  // never start two bots. Lock order: taken before the bot engine's mutex (which start, stop and
  // the status message take); the log's lock last. Held across start and stop, which never wait
  // for the loop or a refresh.
  static inline std::mutex command_mutex_;
};

}  // namespace kiosdeck::webhandlers
