#pragma once
#include <memory>

#include "services/services.h"
#include "webhandlers/commons/base_handler.h"

namespace kiosdeck::webhandlers {

// GET and PUT /api/setting_chromedriver: the driver's and the browser's versions, and bringing the
// driver to the browser's version (services::DriverMaintenance).
//
// GET: {"success": true, "data": {"version", "browser_version", "need_update", "system_driver"}}.
// PUT: the update's answer, its progress following as CHROMEDRIVER_UPDATE live messages.
class SettingChromeHandler : public BaseHandler {
 public:
  explicit SettingChromeHandler(const services::Services& services);

 private:
  void get(const ExchangePtr& exchange);
  void put(const ExchangePtr& exchange);

  std::shared_ptr<const services::DriverMaintenance> driver_;
};

}  // namespace kiosdeck::webhandlers
