#include "webhandlers/webapi/profiles_handler.h"

#include <string>

#include "webhandlers/webapi/profiles_actions.h"

namespace kiosdeck::webhandlers {
namespace {

using httpserver::Request;

std::string key_segment(const Request& request) { return request.args.empty() ? std::string() : request.args.front(); }

}  // namespace

ProfilesHandler::ProfilesHandler() { _available_request_methods = {"GET", "POST", "PUT", "DELETE", "PATCH"}; }

void ProfilesHandler::get(const ExchangePtr& exchange) {
  run_in_executor(exchange, [](const Request& request) {
    const std::string key = key_segment(request);
    return json_output(key.empty() ? list_profiles() : find_profile(key));
  });
}

void ProfilesHandler::post(const ExchangePtr& exchange) {
  run_in_executor(exchange, [](const Request& request) { return json_output(create_profile(request.body)); });
}

void ProfilesHandler::put(const ExchangePtr& exchange) {
  run_in_executor(exchange,
                  [](const Request& request) { return json_output(edit_profile(key_segment(request), request.body)); });
}

void ProfilesHandler::delete_(const ExchangePtr& exchange) {
  run_in_executor(exchange, [](const Request& request) { return json_output(delete_profiles(key_segment(request))); });
}

}  // namespace kiosdeck::webhandlers
