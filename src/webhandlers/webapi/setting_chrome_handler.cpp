/*
 * Exposes the driver maintenance service over GET and PUT, each run on a request worker with its
 * own shared reference to the service. GET copies the fields of one state snapshot into a success
 * object. PUT returns the JSON that the update produces, unchanged.
 */
#include "webhandlers/webapi/setting_chrome_handler.h"

namespace kiosdeck::webhandlers {

using Json = nlohmann::ordered_json;

SettingChromeHandler::SettingChromeHandler(const services::Services& services) : driver_(services.driver) {
  set_methods({{"GET", entry(&SettingChromeHandler::get)}, {"PUT", entry(&SettingChromeHandler::put)}});
}

void SettingChromeHandler::get(const ExchangePtr& exchange) {
  run_in_executor(exchange, [driver = driver_](const httpserver::Request&) {
    // A single snapshot is taken, so all four fields come from the same state value.
    const services::DriverState state = driver->state();
    return json_output({{"success", true},
                        {"data",
                         {{"version", state.version},
                          {"browser_version", state.browser_version},
                          {"need_update", state.need_update},
                          {"system_driver", state.system_driver}}}});
  });
}

void SettingChromeHandler::put(const ExchangePtr& exchange) {
  run_in_executor(exchange, [driver = driver_](const httpserver::Request&) { return json_output(driver->update()); });
}

}  // namespace kiosdeck::webhandlers
