/*
 * Reads and writes settings through the settings service on request workers. GET passes every keys
 * query argument to read. PUT parses the body, requires an object and writes it. The write result
 * carries both a refusal text and the settings read back, and an empty refusal is what marks
 * success.
 */
#include "webhandlers/webapi/settings_handler.h"

#include <stdexcept>

#include "helpers/json_depth.h"

namespace kiosdeck::webhandlers {

using Json = nlohmann::ordered_json;

SettingsHandler::SettingsHandler(const services::Services& services) : settings_(services.settings) {
  set_methods({{"GET", entry(&SettingsHandler::get)}, {"PUT", entry(&SettingsHandler::put)}});
}

void SettingsHandler::get(const ExchangePtr& exchange) {
  run_in_executor(exchange, [settings = settings_](const httpserver::Request& request) {
    return json_output({{"success", true}, {"settings", settings->read(request.query_arguments("keys"))}});
  });
}

void SettingsHandler::put(const ExchangePtr& exchange) {
  run_in_executor(exchange, [settings = settings_](const httpserver::Request& request) {
    const Json members = helpers::parse_json_limited<Json>(request.body);
    if (!members.is_object()) throw std::invalid_argument("the settings must be sent as a JSON object");
    services::SettingsWrite written = settings->write(members);
    // The settings read back are returned in both branches, so a partial refusal still reports the
    // stored values.
    if (written.refusal.empty()) return json_output({{"success", true}, {"settings", std::move(written.settings)}});
    return json_output(
        {{"success", false}, {"message", std::move(written.refusal)}, {"settings", std::move(written.settings)}});
  });
}

}  // namespace kiosdeck::webhandlers
