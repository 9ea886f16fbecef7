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

// POST /api/auto_login/stop: asks the running job to stop after the profile under way. Answers
// {"success": true, "message": ...} when a job runs, else success false; the job's end reaches
// the page as its usual closing lines and AUTO_LOGIN_FINISHED.
class AutoLoginStopHandler : public BaseHandler {
 public:
  AutoLoginStopHandler() { _available_request_methods = {"POST"}; }

  // The request's work (request worker thread).
  static httpserver::Response stop();

 protected:
  void post(const ExchangePtr& exchange) override;
};

}  // namespace kiosdeck::webhandlers
