#pragma once
#include <string_view>

#include <nlohmann/json.hpp>

#include "webhandlers/commons/base_handler.h"

namespace kiosdeck::webhandlers {

// GET /api/bot/(start|stop|status). Every answer: {"success": true, "bot_is_running": flag}.
// start and stop queue BOT_STATUS_CHANGED with the flag after the request; status queues nothing.
class BotHandler : public BaseHandler {
 public:
  BotHandler() { set_methods({{"GET", entry(&BotHandler::get)}}); }

  // The work of one command (request worker thread), through botengine::BotControl. Throws
  // std::invalid_argument for another command.
  static nlohmann::ordered_json run_command(std::string_view command);

 private:
  void get(const ExchangePtr& exchange);
};

}  // namespace kiosdeck::webhandlers
