/*
 * Routes /api/profiles to services::ProfileService. Each verb's method hands run_in_executor a
 * lambda that captures the shared service pointer by value, reads the key from the first route
 * argument, calls one service method and writes the result with json_output. Profiles pass through
 * database::to_json, and a missing one becomes JSON null.
 */
#include "webhandlers/webapi/profiles_handler.h"

#include <string>

#include "webhandlers/commons/outcome_answer.h"
#include "webhandlers/webapi/profile_body.h"

namespace kiosdeck::webhandlers {
namespace {

using httpserver::Request;
using Json = nlohmann::ordered_json;

// With no route argument the key is empty, which GET takes as a request for every row.
std::string key_segment(const Request& request) { return request.args.empty() ? std::string() : request.args.front(); }

// A profile in the API's form, or null.
Json profile_or_null(const std::optional<database::Profile>& profile) {
  return profile ? database::to_json(*profile) : Json(nullptr);
}

}  // namespace

ProfilesHandler::ProfilesHandler(const services::Services& services) : profiles_(services.profiles) {
  set_methods({{"GET", entry(&ProfilesHandler::get)},
               {"POST", entry(&ProfilesHandler::post)},
               {"PUT", entry(&ProfilesHandler::put)},
               {"DELETE", entry(&ProfilesHandler::delete_)},
               {"PATCH", {}}});
}

void ProfilesHandler::get(const ExchangePtr& exchange) {
  run_in_executor(exchange, [profiles = profiles_](const Request& request) {
    const std::string key = key_segment(request);
    if (!key.empty()) return json_output(profile_or_null(profiles->find(key)));
    Json rows = Json::array();
    for (const auto& profile : profiles->list()) rows.push_back(database::to_json(profile));
    return json_output(rows);
  });
}

void ProfilesHandler::post(const ExchangePtr& exchange) {
  run_in_executor(exchange, [profiles = profiles_](const Request& request) {
    // read_profile_change throws for a malformed body before the service is called, so nothing is
    // created.
    return json_output(profile_or_null(profiles->create(read_profile_change(request.body))));
  });
}

void ProfilesHandler::put(const ExchangePtr& exchange) {
  run_in_executor(exchange, [profiles = profiles_](const Request& request) {
    return json_output(profile_or_null(profiles->edit(key_segment(request), read_profile_change(request.body))));
  });
}

void ProfilesHandler::delete_(const ExchangePtr& exchange) {
  run_in_executor(exchange, [profiles = profiles_](const Request& request) {
    // remove() yields either the deleted key texts or an error, which answer() turns into the
    // failure reply.
    return answer(profiles->remove(key_segment(request)), [](const std::vector<std::string>& keys) {
      Json deleted_ids = Json::array();
      for (const auto& key : keys) deleted_ids.push_back(key);
      Json answer = Json::object();
      answer["success"] = true;
      answer["deleted_ids"] = std::move(deleted_ids);
      return answer;
    });
  });
}

}  // namespace kiosdeck::webhandlers
