#include "webhandlers/webapi/settings_handler.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "botengine/bot_control.h"
#include "database/setting_model.h"
#include "database/setting_values.h"
#include "helpers/json_depth.h"
#include "helpers/text.h"

namespace kiosdeck::webhandlers {
namespace {

using database::SettingModel;
using Json = nlohmann::ordered_json;

}  // namespace

Json SettingsHandler::read_settings(const httpserver::Request& request) {
  Json settings = Json::object();
  for (const auto& given : request.query_arguments("keys")) {
    const std::string key = helpers::trim_whitespace(given);
    if (settings.contains(key)) continue;
    settings[key] = SettingModel::get_setting(key);
  }
  return {{"success", true}, {"settings", std::move(settings)}};
}

Json SettingsHandler::write_settings(const std::string& body) {
  const Json members = helpers::parse_json_limited<Json>(body);
  if (!members.is_object()) throw std::invalid_argument("the settings must be sent as a JSON object");

  Json settings = Json::object();
  std::vector<std::string> refusals;
  for (const auto& [key, value] : members.items()) {
    if (key == database::BOT_MULTIPLE_PROCESS) {
      // A bot without checkers refreshes nothing, and each checker is a thread: refused before
      // anything is stored, so a running bot keeps its count.
      const std::int64_t count = database::to_setting_integer(value);
      if (count < MIN_BOT_MULTIPLE_PROCESS || count > MAX_BOT_MULTIPLE_PROCESS) {
        refusals.push_back(fmt::format("{} harus antara {} dan {} (diberikan: {}).", key, MIN_BOT_MULTIPLE_PROCESS,
                                       MAX_BOT_MULTIPLE_PROCESS, count));
        settings[key] = SettingModel::get_setting(key);
        continue;
      }
    }
    SettingModel::update_setting(key, value);
    Json stored = SettingModel::get_setting(key);
    if (key == database::BOT_MULTIPLE_PROCESS) botengine::BotControl::restart_if_running(stored.get<std::int64_t>());
    settings[key] = std::move(stored);
  }

  if (refusals.empty()) return {{"success", true}, {"settings", std::move(settings)}};
  std::string message;
  for (const auto& refusal : refusals) message += (message.empty() ? "" : " ") + refusal;
  return {{"success", false}, {"message", message}, {"settings", std::move(settings)}};
}

void SettingsHandler::get(const ExchangePtr& exchange) {
  run_in_executor(exchange, [](const httpserver::Request& request) { return json_output(read_settings(request)); });
}

void SettingsHandler::put(const ExchangePtr& exchange) {
  run_in_executor(exchange, [](const httpserver::Request& request) { return json_output(write_settings(request.body)); });
}

}  // namespace kiosdeck::webhandlers
