#include "webhandlers/webapi/system_handler.h"

#include <array>
#include <string>
#include <utility>

#include "monitor/status_reasons.h"
#include "webhandlers/webapi/profile_command_handler.h"
#include "webhandlers/webapi/profiles_import_review.h"
#include "webhandlers/webapi/profiles_spreadsheet.h"

namespace kiosdeck::webhandlers {
namespace {

using Command = httpserver::Response (*)(const httpserver::Request&);

httpserver::Response window_status(const httpserver::Request&) {
  return SystemHandler::json_output(main_process_status());
}

// Why each profile reads as it does ({"Id", "reason", "text", "account"} per profile whose reason
// is known), for the rows of the page.
httpserver::Response status_reasons(const httpserver::Request&) {
  return SystemHandler::json_output({{"success", true}, {"data", monitor::profile_status_reasons()}});
}

constexpr std::array<std::pair<std::string_view, Command>, 7> COMMANDS = {{
    {"main_process_status", &window_status},
    {"profile_status_reasons", &status_reasons},
    {"profiles_export", &profiles_export},
    {"profiles_import_sample", &profiles_import_sample},
    {"profiles_import", &profiles_import},
    {"profiles_import_preview", &profiles_import_preview},
    {"profiles_import_confirm", &profiles_import_confirm},
}};

}  // namespace

httpserver::Response SystemHandler::run_command(std::string_view command, const httpserver::Request& request) {
  for (const auto& [name, run] : COMMANDS)
    if (name == command) return run(request);
  return json_output({{"success", false}, {"message", "Unknown Command!"}});
}

void SystemHandler::get(const ExchangePtr& exchange) {
  run_in_executor(exchange, [](const httpserver::Request& request) {
    return run_command(request.args.empty() ? std::string_view() : std::string_view(request.args[0]), request);
  });
}

void SystemHandler::post(const ExchangePtr& exchange) { get(exchange); }

}  // namespace kiosdeck::webhandlers
