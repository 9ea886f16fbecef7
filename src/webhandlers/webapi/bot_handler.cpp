#include "webhandlers/webapi/bot_handler.h"

#include <stdexcept>
#include <string>

#include "botengine/parallel_method.h"
#include "database/setting_model.h"
#include "webhandlers/websocket/ws_broadcaster.h"

namespace kiosdeck::webhandlers {

using botengine::ParallelMethod;

void broadcast_profiles_updated(const database::Row& profile) { WSBroadcaster::add_action_message("UPDATED_PROFILE", profile); }

nlohmann::ordered_json BotHandler::run_command(std::string_view command) {
  if (command != "start" && command != "stop" && command != "status")
    throw std::invalid_argument("unknown bot command: " + std::string(command));

  std::lock_guard lock(command_mutex_);
  if (command == "start") {
    if (!ParallelMethod::is_running()) {
      ParallelMethod::set_on_loop_item(broadcast_profiles_updated);
      const auto count = database::SettingModel::get_setting(database::BOT_MULTIPLE_PROCESS,
                                                             database::DEFAULT_BOT_MULTIPLE_PROCESS);
      ParallelMethod::start(count.get<std::int64_t>());
    }
    ParallelMethod::queue_status_message();
  } else if (command == "stop") {
    if (ParallelMethod::is_running()) ParallelMethod::stop();
    ParallelMethod::queue_status_message();
  }
  return {{"success", true}, {"bot_is_running", ParallelMethod::is_running()}};
}

bool BotHandler::restart_if_running(std::int64_t count) {
  std::lock_guard lock(command_mutex_);
  if (!ParallelMethod::is_running()) return false;
  ParallelMethod::stop();
  ParallelMethod::start(count);
  return true;
}

void BotHandler::get(const ExchangePtr& exchange) {
  run_in_executor(exchange, [](const httpserver::Request& request) {
    return json_output(run_command(request.args.empty() ? std::string_view() : std::string_view(request.args[0])));
  });
}

}  // namespace kiosdeck::webhandlers
