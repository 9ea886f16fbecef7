#pragma once
#include <string_view>

#include "httpserver/request.h"
#include "httpserver/response.h"
#include "services/services.h"
#include "webhandlers/commons/base_handler.h"

namespace kiosdeck::webhandlers {

// GET and POST /api/system/<command>, both methods alike: main_process_status (what the main
// browser window shows), profile_status_reasons, and the profile spreadsheet commands
// (profiles_export, profiles_import_sample, profiles_import, and the two steps
// profiles_import_preview and profiles_import_confirm); any other command, the empty one
// included, answers {"success": false, "message": "Unknown Command!"}.
class SystemHandler : public BaseHandler {
 public:
  explicit SystemHandler(const services::Services& services);

  // The work of one command (request worker thread).
  static httpserver::Response run_command(const services::Services& services, std::string_view command,
                                          const httpserver::Request& request);

 private:
  void get(const ExchangePtr& exchange);

  services::Services services_;
};

}  // namespace kiosdeck::webhandlers
