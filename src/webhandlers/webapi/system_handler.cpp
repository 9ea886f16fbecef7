/*
 * Dispatches /api/system/<command> to a fixed table of seven command functions, each run on a
 * request worker with a copy of the services bundle. GET and POST share one entry point.
 * run_command compares the first path segment with the table names in order and falls back to an
 * Unknown Command answer. The profile spreadsheet commands are adapted through on_profiles, which
 * passes only the profile service and the request to each of them.
 */
#include "webhandlers/webapi/system_handler.h"

#include <array>
#include <string>
#include <utility>

#include "webhandlers/webapi/profiles_import_review.h"
#include "webhandlers/webapi/profiles_spreadsheet.h"

namespace kiosdeck::webhandlers {
namespace {

using Json = nlohmann::ordered_json;
using Command = httpserver::Response (*)(const services::Services&, const httpserver::Request&);

// What the main window shows and whether capture is on. auto_login_running lets every tab of the
// page keep its auto-login buttons off during a job.
httpserver::Response window_status(const services::Services& services, const httpserver::Request&) {
  // active_profile is optional. When it is absent, row stays JSON null, so the answer carries an
  // explicit null instead of a missing member.
  const services::WindowStatus window = services.window->status();
  Json row = nullptr;
  if (window.active_profile) row = database::to_json(*window.active_profile);
  return SystemHandler::json_output(Json{{"success", false},
                                         {"data",
                                          {{"active_profile", std::move(row)},
                                           {"capture_cookies", window.capture_cookies},
                                           {"auto_login_running", window.auto_login_running}}}});
}

// Why each profile reads as it does ({"Id", "reason", "text", "account"} per profile whose reason
// is known), for the rows of the page.
httpserver::Response status_reasons(const services::Services& services, const httpserver::Request&) {
  return SystemHandler::json_output({{"success", true}, {"data", services.profiles->status_reasons()}});
}

// A template over a function pointer gives each spreadsheet function its own non-capturing
// wrapper, whose address fits a Command entry.
template <httpserver::Response (*Run)(const services::ProfileService&, const httpserver::Request&)>
httpserver::Response on_profiles(const services::Services& services, const httpserver::Request& request) {
  return Run(*services.profiles, request);
}

// Entries are searched one by one by exact name. The size 7 counts the entries listed.
constexpr std::array<std::pair<std::string_view, Command>, 7> COMMANDS = {{
    {"main_process_status", &window_status},
    {"profile_status_reasons", &status_reasons},
    {"profiles_export", &on_profiles<&profiles_export>},
    {"profiles_import_sample", &on_profiles<&profiles_import_sample>},
    {"profiles_import", &on_profiles<&profiles_import>},
    {"profiles_import_preview", &on_profiles<&profiles_import_preview>},
    {"profiles_import_confirm", &on_profiles<&profiles_import_confirm>},
}};

}  // namespace

SystemHandler::SystemHandler(const services::Services& services) : services_(services) {
  // POST is bound to get as well, so both methods behave identically.
  set_methods({{"GET", entry(&SystemHandler::get)}, {"POST", entry(&SystemHandler::get)}});
}

httpserver::Response SystemHandler::run_command(const services::Services& services, std::string_view command,
                                                const httpserver::Request& request) {
  // Names are compared exactly, case included, and the first match runs.
  for (const auto& [name, run] : COMMANDS)
    if (name == command) return run(services, request);
  return json_output({{"success", false}, {"message", "Unknown Command!"}});
}

void SystemHandler::get(const ExchangePtr& exchange) {
  // services_ is copied into the task, so the worker keeps its own bundle.
  run_in_executor(exchange, [services = services_](const httpserver::Request& request) {
    // A missing segment becomes the empty command, which no table entry names.
    return run_command(services, request.args.empty() ? std::string_view() : std::string_view(request.args[0]), request);
  });
}

}  // namespace kiosdeck::webhandlers
