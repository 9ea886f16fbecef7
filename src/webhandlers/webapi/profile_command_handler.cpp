/*
 * Serves GET commands on one profile. get() runs on the executor, takes the id and command name
 * from the route arguments, and looks the name up in the fixed COMMANDS table. The matching
 * function calls one service and turns its result into JSON through answer(). A name not in the
 * table goes to unknown_command, which first checks that the profile is active.
 */
#include "webhandlers/webapi/profile_command_handler.h"

#include <array>
#include <string>
#include <utility>

#include "pcookies/cookie_json.h"
#include "services/profile_lookup.h"
#include "webhandlers/commons/outcome_answer.h"

namespace kiosdeck::webhandlers {
namespace {

using Json = nlohmann::ordered_json;
using Command = httpserver::Response (*)(const services::Services&, const std::string& id);

httpserver::Response switch_profile(const services::Services& services, const std::string& id) {
  // The answer's current_profile_id is the integer the window service reports, not the id text
  // from the path.
  return answer(services.window->show(id),
                [](std::int64_t shown) { return Json{{"success", true}, {"data", {{"current_profile_id", shown}}}}; });
}

httpserver::Response refresh_status(const services::Services& services, const std::string& id) {
  return answer(services.profiles->check_now(id), [](const monitor::RefreshResult& result) {
    return Json{{"success", result.success}, {"data", database::to_json(result.profile)}, {"message", result.message}};
  });
}

httpserver::Response print_cookies(const services::Services& services, const std::string& id) {
  return answer(services.profiles->session_cookies(id),
                [](const pcookies::CookieList& cookies) { return Json{{"success", true}, {"data", pcookies::cookies_to_json(cookies)}}; });
}

// get() searches this table in order; a new command needs a row here and a larger array size, now
// 3.
constexpr std::array<std::pair<std::string_view, Command>, 3> COMMANDS = {{
    {"switch_profile", &switch_profile},
    {"refresh_status", &refresh_status},
    {"print_cookies", &print_cookies},
}};

// A command the table does not hold, named after the profile is known to be usable.
httpserver::Response unknown_command(const std::string& id, const std::string& command) {
  auto profile = services::active_profile(id);
  // An id that names no usable profile gets that failure instead of the unknown-command text.
  if (!profile) return failure_answer(profile.error());
  // The page matches this answer's capital key and its spelling exactly.
  return BaseHandler::json_output(Json{{"success", false}, {"Message", "#" + id + " Unknwon Command: " + command}});
}

}  // namespace

ProfileCommandHandler::ProfileCommandHandler(const services::Services& services) : services_(services) {
  set_methods({{"GET", entry(&ProfileCommandHandler::get)}});
}

void ProfileCommandHandler::get(const ExchangePtr& exchange) {
  run_in_executor(exchange, [services = services_](const httpserver::Request& request) {
    // Missing route arguments become empty strings, so a path without a command reaches
    // unknown_command with an empty name.
    const std::string id = request.args.size() > 0 ? request.args[0] : std::string();
    const std::string command = request.args.size() > 1 ? request.args[1] : std::string();
    for (const auto& [name, run] : COMMANDS)
      if (name == command) return run(services, id);
    return unknown_command(id, command);
  });
}

}  // namespace kiosdeck::webhandlers
