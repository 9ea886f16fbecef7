/*
 * Builds the driver's download source and file locations from the run's constants, reads the
 * driver and browser versions into a DriverState, and runs webdriver::update_chromedriver. During
 * an update, download progress and one final record go out as CHROMEDRIVER_UPDATE live messages,
 * and the update may stop an unused driver service through the process table.
 */
#include "services/driver_maintenance.h"

#include "configs/constants.h"
#include "livequeue/live_actions.h"
#include "livequeue/live_queue.h"
#include "process/process_table.h"
#include "webdriver/driver_version.h"

namespace kiosdeck::services {
namespace {

using Json = nlohmann::ordered_json;

std::string browser_version() {
  const auto& c = configs::constants();
  return webdriver::get_chrome_version(c.CHROMEDRIVER_PATH, c.CHROME_BINARY);
}

void announce_progress(const webdriver::DownloadProgress& progress) {
  Json data{{"stage", "download"}, {"received", progress.received}, {"total", nullptr}};
  // total stays null unless the progress carries the archive's size; received is always sent.
  if (progress.total) data["total"] = *progress.total;
  livequeue::add_action_message(livequeue::actions::CHROMEDRIVER_UPDATE, data);
}

}  // namespace

webdriver::DriverSource DriverMaintenance::driver_source() {
  const auto& c = configs::constants();
  return {c.DRIVER_INDEX_URL, c.DRIVER_STORAGE_ORIGIN, c.DRIVER_TESTING_BUILDS_URL, c.CA_BUNDLE, c.USER_AGENT};
}

webdriver::DriverFiles DriverMaintenance::driver_files() {
  const auto& c = configs::constants();
  // The first entry is the folder that holds the archive, taken from DRIVER_ARCHIVE_PATH.
  return {c.DRIVER_ARCHIVE_PATH.parent_path(), c.CHROMEDRIVER_PATH, c.DRIVER_ARCHIVE_PATH};
}

DriverState DriverMaintenance::state() const {
  const auto& driver = configs::constants().CHROMEDRIVER_PATH;
  DriverState state;
  state.version = webdriver::get_chromedriver_version(driver);
  state.browser_version = browser_version();
  // The comparison gets the raw version texts, including "0" when the driver or the browser is
  // absent.
  state.need_update = webdriver::driver_needs_update(state.version, state.browser_version);
  state.system_driver = webdriver::is_system_package_driver(driver);
  return state;
}

// A failed update also says why (`reason`, after the answer's own keys), so the page can tell the
// seller what to do; the answer is otherwise the one every caller knows.
Json DriverMaintenance::update() const {
  webdriver::UpdateFailure failure = webdriver::UpdateFailure::none;
  // The update calls this lambda to release the old driver: it stops the service only when no
  // browser uses it, and its result tells whether none runs afterwards.
  Json result = webdriver::update_chromedriver(driver_source(), driver_files(), browser_version(), console_,
                                               announce_progress, [] { return process::stop_service_if_unused(); },
                                               &failure);
  // operator[] on the non-const answer inserts null when it lacks "success" or "message", so the
  // record always has both keys.
  Json finished{{"stage", "finished"}, {"success", result["success"]}, {"message", result["message"]}};
  // failure stays none on success, so neither object gets a reason key then.
  if (failure != webdriver::UpdateFailure::none) {
    const std::string reason(webdriver::update_failure_key(failure));
    result["reason"] = reason;
    finished["reason"] = reason;
  }
  // Sent once the answer is final, so every update ends with exactly one finished message.
  livequeue::add_action_message(livequeue::actions::CHROMEDRIVER_UPDATE, std::move(finished));
  return result;
}

}  // namespace kiosdeck::services
