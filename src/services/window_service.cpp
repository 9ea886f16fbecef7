#include "services/window_service.h"

#include <exception>

#include "database/profile_model.h"
#include "process/custom_exception.h"
#include "process/main_process.h"
#include "prettylog/logger.h"
#include "services/profile_lookup.h"

namespace kiosdeck::services {
namespace {

// A switch that could not be made, in the words the page shows.
Error switch_error(std::exception_ptr thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const process::WindowInUse& e) {
    return refused(e.what());  // not a failure of the program: nothing for the diagnostic log
  } catch (const process::CustomException& e) {
    prettylog::root().exception(e, "ERROR open_browser: {}", e.what());
    return failed(e.what());
  } catch (const std::exception& e) {
    prettylog::root().exception(e, "ERROR open_browser: {}", e.what());
    return failed("Error open browser");
  }
}

}  // namespace

Outcome<std::int64_t> WindowService::show(const std::string& key) const {
  auto profile = active_profile(key);
  if (!profile) return profile.error();
  try {
    // Before the window is even validated: a job keeps the browser busy for minutes, and the
    // seller gets the reason at once instead of a request that waits for the job.
    if (process::MainProcess::auto_login_running()) throw process::WindowInUse();
    process::MainProcess::create_process(profile.value());
    // The id this switch set, not whatever a later switch has set since.
    return process::MainProcess::switch_profile(profile.value());
  } catch (...) {
    return switch_error(std::current_exception());
  }
}

WindowStatus WindowService::status() const {
  // One read of the window's state; it never waits on the browser.
  const auto window = process::MainProcess::status();
  WindowStatus status;
  if (window.active_profile_id && *window.active_profile_id != 0)
    status.active_profile = database::ProfileModel::find(*window.active_profile_id);
  status.capture_cookies = window.capture_cookies;
  status.auto_login_running = window.auto_login_running;
  return status;
}

}  // namespace kiosdeck::services
