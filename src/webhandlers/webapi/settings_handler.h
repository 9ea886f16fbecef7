#pragma once
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "webhandlers/commons/base_handler.h"

namespace kiosdeck::webhandlers {

// GET and PUT /api/settings.
//
// GET ?keys=a&keys=b: {"success": true, "settings": {key: stored value or null}}, each key
// trimmed, in the order of first appearance, once.
//
// PUT with a JSON object: stores each member in order (the settings table converts the typed
// ones), answers {"success": true, "settings": {key: value read back}}; a write of
// bot_multiple_process restarts a running bot with the new count, without a status message.
// bot_multiple_process must be 1 to 50: another count is not stored (the other members are),
// and the answer is success false with a message and the count still stored. A body that is not
// an object, or a value the table cannot take, fails the request (500); members before it stay.
class SettingsHandler : public BaseHandler {
 public:
  static constexpr std::int64_t MIN_BOT_MULTIPLE_PROCESS = 1;
  static constexpr std::int64_t MAX_BOT_MULTIPLE_PROCESS = 50;

  SettingsHandler() { _available_request_methods = {"GET", "PUT"}; }

  // The works (request worker thread).
  static nlohmann::ordered_json read_settings(const httpserver::Request& request);
  static nlohmann::ordered_json write_settings(const std::string& body);

 protected:
  void get(const ExchangePtr& exchange) override;
  void put(const ExchangePtr& exchange) override;
};

}  // namespace kiosdeck::webhandlers
