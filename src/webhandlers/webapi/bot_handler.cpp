/*
 * Maps the bot route's one argument to the matching call on the shared bot service inside the
 * worker pool, and reports whether the bot runs afterwards.
 */
#include "webhandlers/webapi/bot_handler.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace kiosdeck::webhandlers {

BotHandler::BotHandler(const services::Services& services) : bot_(services.bot) {
  set_methods({{"GET", entry(&BotHandler::get)}});
}

void BotHandler::get(const ExchangePtr& exchange) {
  // Copying bot_ into the work keeps the service alive while the work is queued. An unknown
  // command throws, which run_in_executor logs and answers with 500.
  run_in_executor(exchange, [bot = bot_](const httpserver::Request& request) {
    const std::string_view command = request.args.empty() ? std::string_view() : std::string_view(request.args[0]);
    bool running = false;
    if (command == "start")
      running = bot->start();
    else if (command == "stop")
      running = bot->stop();
    else if (command == "status")
      running = bot->status();
    else
      throw std::invalid_argument("unknown bot command: " + std::string(command));
    return json_output({{"success", true}, {"bot_is_running", running}});
  });
}

}  // namespace kiosdeck::webhandlers
