#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "webhandlers/commons/base_handler.h"

namespace kiosdeck::webhandlers {

// GET /api/profile/<id>/<command>: switch_profile (show the profile in the main browser window),
// refresh_status (check the profile now), print_cookies (its saved session's cookies).
class ProfileCommandHandler : public BaseHandler {
 public:
  // The work of one request (request worker thread).
  static nlohmann::ordered_json run_command(const std::string& id, const std::string& command);

 protected:
  void get(const ExchangePtr& exchange) override;
};

// The system command main_process_status: what the main window shows and whether capture is on.
nlohmann::ordered_json main_process_status();

}  // namespace kiosdeck::webhandlers
