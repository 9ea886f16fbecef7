/*
 * Reads and writes settings through SettingModel, giving back each value as the table stores it.
 * read trims the keys and reads each one only once. write stores the members in order and holds
 * back a BOT_MULTIPLE_PROCESS outside the allowed range. Storing a new count restarts a running
 * bot with it.
 */
#include "services/settings_service.h"

#include <fmt/format.h>

#include "botengine/bot_control.h"
#include "database/setting_model.h"
#include "database/setting_values.h"
#include "helpers/text.h"

namespace kiosdeck::services {

using database::SettingModel;
using Json = nlohmann::ordered_json;

Json SettingsService::read(const std::vector<std::string>& keys) const {
  Json settings = Json::object();
  for (const auto& given : keys) {
    const std::string key = helpers::trim_whitespace(given);
    // The check uses the trimmed key, so " a" and "a" are read once, at the first one's position.
    if (settings.contains(key)) continue;
    settings[key] = SettingModel::get_setting(key);
  }
  return settings;
}

SettingsWrite SettingsService::write(const Json& members) const {
  SettingsWrite written;
  std::vector<std::string> refusals;
  for (const auto& [key, value] : members.items()) {
    if (key == database::BOT_MULTIPLE_PROCESS) {
      // A bot without checkers refreshes nothing, and each checker is a thread: refused before
      // anything is stored, so a running bot keeps its count.
      const std::int64_t count = database::to_setting_integer(value);
      // Both bounds are inclusive: 1 and 50 pass, while 0 and 51 are refused.
      if (count < MIN_BOT_MULTIPLE_PROCESS || count > MAX_BOT_MULTIPLE_PROCESS) {
        refusals.push_back(fmt::format("{} harus antara {} dan {} (diberikan: {}).", key, MIN_BOT_MULTIPLE_PROCESS,
                                       MAX_BOT_MULTIPLE_PROCESS, count));
        // A refused member still answers, with the value already stored.
        written.settings[key] = SettingModel::get_setting(key);
        continue;
      }
    }
    SettingModel::update_setting(key, value);
    Json stored = SettingModel::get_setting(key);
    // The restart gets the count as read back, not as given, so it uses what the table converted.
    if (key == database::BOT_MULTIPLE_PROCESS) botengine::BotControl::restart_if_running(stored.get<std::int64_t>());
    written.settings[key] = std::move(stored);
  }
  // Refusals are joined by single spaces, in member order.
  for (const auto& refusal : refusals) written.refusal += (written.refusal.empty() ? "" : " ") + refusal;
  return written;
}

}  // namespace kiosdeck::services
