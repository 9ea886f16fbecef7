#include "webhandlers/webapi/profile_command_handler.h"

#include <array>
#include <functional>
#include <utility>

#include "configs/constants.h"
#include "database/profile_model.h"
#include "database/stack_profile_update.h"
#include "monitor/refresh_profile_status.h"
#include "pcookies/cookie_json.h"
#include "pcookies/session_file.h"
#include "process/custom_exception.h"
#include "process/main_process.h"
#include "prettylog/logger.h"

namespace kiosdeck::webhandlers {
namespace {

using Json = nlohmann::ordered_json;
using Command = Json (*)(const database::Row& profile, const std::string& id);

Json failure(std::string message) { return Json{{"success", false}, {"message", std::move(message)}}; }

Json switch_profile(const database::Row& profile, const std::string&) {
  try {
    // Before the window is even validated: a job keeps the browser busy for minutes, and the
    // seller gets the reason at once instead of a request that waits for the job.
    if (process::MainProcess::auto_login_running()) throw process::WindowInUse();
    process::MainProcess::create_process(profile);
    // The id this switch set, not whatever a later switch has set since.
    const std::int64_t shown = process::MainProcess::switch_profile(profile);
    return Json{{"success", true}, {"data", {{"current_profile_id", shown}}}};
  } catch (const process::WindowInUse& e) {
    return failure(e.what());  // not a failure of the program: nothing for the diagnostic log
  } catch (const process::CustomException& e) {
    prettylog::root().exception(e, "ERROR open_browser: {}", e.what());
    return failure(e.what());
  } catch (const std::exception& e) {
    prettylog::root().exception(e, "ERROR open_browser: {}", e.what());
    return failure("Error open browser");
  }
}

Json refresh_status(const database::Row& profile, const std::string&) {
  auto result = monitor::refresh_porfile_status(profile);
  database::StackProfileUpdate::push_update();
  return Json{{"success", result.success}, {"data", std::move(result.profile)}, {"message", std::move(result.message)}};
}

Json print_cookies(const database::Row&, const std::string& id) {
  try {
    const auto cookies = pcookies::read_cookies(configs::constants().profile_cookie_file(id));
    return Json{{"success", true}, {"data", pcookies::cookies_to_json(cookies)}};
  } catch (const pcookies::CookieFileNotValidFormat&) {
    return failure("Cookie file format error");
  } catch (const pcookies::CookieFileNotFound&) {
    return failure("Cookie file not found");
  } catch (const std::exception& e) {
    prettylog::root().exception(e, "Read Cookies Error: {}", e.what());
    return failure("Read Cookies Error");
  }
}

constexpr std::array<std::pair<std::string_view, Command>, 3> COMMANDS = {{
    {"switch_profile", &switch_profile},
    {"refresh_status", &refresh_status},
    {"print_cookies", &print_cookies},
}};

bool is_inactive(const database::Row& profile) {
  const auto it = profile.find("IsActive");
  if (it == profile.end()) return false;
  return (it->is_number() && it->get<double>() == 0) || (it->is_boolean() && !it->get<bool>());
}

}  // namespace

Json ProfileCommandHandler::run_command(const std::string& id, const std::string& command) {
  const auto profile = database::ProfileModel::get_by_id(Json(id));
  if (!profile) return failure("ID Not Found!");
  if (is_inactive(*profile)) return failure("Profile tidak aktif!");
  for (const auto& [name, run] : COMMANDS)
    if (name == command) return run(*profile, id);
  // The page matches this answer's capital key and its spelling exactly.
  return Json{{"success", false}, {"Message", "#" + id + " Unknwon Command: " + command}};
}

void ProfileCommandHandler::get(const ExchangePtr& exchange) {
  run_in_executor(exchange, [](const httpserver::Request& request) {
    const std::string id = request.args.size() > 0 ? request.args[0] : std::string();
    const std::string command = request.args.size() > 1 ? request.args[1] : std::string();
    return json_output(run_command(id, command));
  });
}

Json main_process_status() {
  // One read of the window's state; it never waits on the browser.
  const auto window = process::MainProcess::status();
  Json row = nullptr;
  if (window.active_profile_id && *window.active_profile_id != 0)
    if (auto found = database::ProfileModel::get_by_id(Json(*window.active_profile_id))) row = std::move(*found);
  // auto_login_running lets every tab of the page keep its auto-login buttons off during a job.
  return Json{{"success", false},
              {"data",
               {{"active_profile", std::move(row)},
                {"capture_cookies", window.capture_cookies},
                {"auto_login_running", window.auto_login_running}}}};
}

}  // namespace kiosdeck::webhandlers
