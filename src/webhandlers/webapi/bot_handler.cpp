#include "webhandlers/webapi/bot_handler.h"

#include <stdexcept>
#include <string>

#include "botengine/bot_control.h"

namespace kiosdeck::webhandlers {

using botengine::BotControl;

nlohmann::ordered_json BotHandler::run_command(std::string_view command) {
  bool running = false;
  if (command == "start") {
    running = BotControl::start();
  } else if (command == "stop") {
    running = BotControl::stop();
  } else if (command == "status") {
    running = BotControl::status();
  } else {
    throw std::invalid_argument("unknown bot command: " + std::string(command));
  }
  return {{"success", true}, {"bot_is_running", running}};
}

void BotHandler::get(const ExchangePtr& exchange) {
  run_in_executor(exchange, [](const httpserver::Request& request) {
    return json_output(run_command(request.args.empty() ? std::string_view() : std::string_view(request.args[0])));
  });
}

}  // namespace kiosdeck::webhandlers
