#pragma once
#include <memory>

#include "services/services.h"
#include "webhandlers/commons/base_handler.h"

namespace kiosdeck::webhandlers {

// GET /api/auto_login/<ids separated by commas | all | unlogin>: starts an auto-login job
// (services::AutoLoginService) and answers at once; the job reports through AUTO_LOGINS_LOG live
// messages. {"success": false, "message": "IDs are Required!"} when the item names nothing.
class AutoLoginHandler : public BaseHandler {
 public:
  explicit AutoLoginHandler(const services::Services& services);

 private:
  void get(const ExchangePtr& exchange);

  std::shared_ptr<const services::AutoLoginService> auto_login_;
};

// POST /api/auto_login/stop: asks the running job to stop after the profile under way. Answers
// {"success": true, "message": ...} when a job runs, else success false; the job's end reaches
// the page as its usual closing lines and AUTO_LOGIN_FINISHED.
class AutoLoginStopHandler : public BaseHandler {
 public:
  explicit AutoLoginStopHandler(const services::Services& services);

 private:
  void post(const ExchangePtr& exchange);

  std::shared_ptr<const services::AutoLoginService> auto_login_;
};

}  // namespace kiosdeck::webhandlers
