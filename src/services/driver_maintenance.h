#pragma once
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "webdriver/driver_update.h"

namespace kiosdeck::services {

// The driver and the browser it must match.
struct DriverState {
  std::string version;          // "0" when there is no driver
  std::string browser_version;  // "0" when no browser answers
  bool need_update = false;
  // The driver in use is the one the system's package manager installed, which update() never
  // replaces.
  bool system_driver = false;
};

// Keeps the driver at the browser's version, on the run's constants (driver path, download
// origins, CA bundle). Any thread but the event loop; webdriver lets one update run at a time.
class DriverMaintenance {
 public:
  // `console`: where the update prints its steps and download bar.
  explicit DriverMaintenance(std::ostream& console) : console_(console) {}

  DriverState state() const;

  // Brings the driver to the browser's version: webdriver::update_chromedriver's answer
  // {"success", "message"[, "data"]}, with "reason" after them when it failed. A driver service
  // still running the old driver is stopped when no browser uses it. While the archive downloads,
  // CHROMEDRIVER_UPDATE {"stage": "download", "received", "total" (null when unknown)} live
  // messages follow it; every update ends with one {"stage": "finished", "success", "message"
  // [, "reason"]}.
  nlohmann::ordered_json update() const;

  static webdriver::DriverSource driver_source();
  static webdriver::DriverFiles driver_files();

 private:
  std::ostream& console_;
};

}  // namespace kiosdeck::services
