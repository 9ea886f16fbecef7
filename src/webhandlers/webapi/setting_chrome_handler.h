#pragma once
#include <string_view>

#include <nlohmann/json.hpp>

#include "webdriver/driver_update.h"
#include "webhandlers/commons/base_handler.h"

namespace kiosdeck::webhandlers {

// GET and PUT /api/setting_chromedriver: the driver's and the browser's versions, and bringing the
// driver to the browser's version.
//
// GET: {"success": true, "data": {"version", "browser_version", "need_update", "system_driver"}};
// system_driver is true when the driver in use is the one the system's package manager installed,
// which PUT never replaces.
//
// PUT: the answer of webdriver::update_chromedriver. A driver service that still runs the old
// driver is stopped when no browser uses it, so the next window runs the new one; while a window
// uses it, the answer asks for a restart. While the archive downloads, live messages
// CHROMEDRIVER_UPDATE {"stage": "download", "received", "total" (null when unknown)} follow it;
// every PUT ends with one {"stage": "finished", "success", "message"} with the answer's values.
class SettingChromeHandler : public BaseHandler {
 public:
  static constexpr std::string_view LIVE_ACTION = "CHROMEDRIVER_UPDATE";

  SettingChromeHandler() { _available_request_methods = {"GET", "PUT"}; }

  // The works (request worker thread), on the run's constants.
  static nlohmann::ordered_json driver_state();
  static nlohmann::ordered_json update_driver();

  static webdriver::DriverSource driver_source();
  static webdriver::DriverFiles driver_files();

 protected:
  void get(const ExchangePtr& exchange) override;
  void put(const ExchangePtr& exchange) override;
};

}  // namespace kiosdeck::webhandlers
