#pragma once
#include <string_view>

#include "httpserver/response.h"
#include "webhandlers/commons/base_handler.h"

namespace kiosdeck::webhandlers {

// GET /api/auto_login/<ids separated by commas | all | unlogin>: prepares an auto-login job, opens
// the main browser window and answers at once; the job then runs on another request worker and
// reports through AUTO_LOGINS_LOG live messages.
class AutoLoginHandler : public BaseHandler {
 public:
  // The request's work (request worker thread): selection, window, submission of the job.
  static httpserver::Response start(std::string_view item);

 protected:
  void get(const ExchangePtr& exchange) override;
};

}  // namespace kiosdeck::webhandlers
