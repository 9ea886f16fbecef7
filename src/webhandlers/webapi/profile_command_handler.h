#pragma once
#include <memory>

#include "services/services.h"
#include "webhandlers/commons/base_handler.h"

namespace kiosdeck::webhandlers {

// GET /api/profile/<id>/<command>: switch_profile (show the profile in the main browser window),
// refresh_status (check the profile now), print_cookies (its saved session's cookies). An unknown
// command of an active profile answers {"success": false, "Message": "#<id> Unknwon Command: ..."}.
class ProfileCommandHandler : public BaseHandler {
 public:
  explicit ProfileCommandHandler(const services::Services& services);

 private:
  void get(const ExchangePtr& exchange);

  services::Services services_;
};

}  // namespace kiosdeck::webhandlers
