#include "webhandlers/webapi/profiles_handler.h"

#include <string>

#include "webhandlers/commons/outcome_answer.h"
#include "webhandlers/webapi/profile_body.h"

namespace kiosdeck::webhandlers {
namespace {

using database::Value;
using httpserver::Request;

std::string key_segment(const Request& request) { return request.args.empty() ? std::string() : request.args.front(); }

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
    if (!key.empty()) {
      auto row = profiles->find(key);
      return json_output(row ? std::move(*row) : Value(nullptr));
    }
    Value rows = Value::array();
    for (auto& row : profiles->list()) rows.push_back(std::move(row));
    return json_output(rows);
  });
}

void ProfilesHandler::post(const ExchangePtr& exchange) {
  run_in_executor(exchange, [profiles = profiles_](const Request& request) {
    return json_output(profiles->create(parse_profile_body(request.body)));
  });
}

void ProfilesHandler::put(const ExchangePtr& exchange) {
  run_in_executor(exchange, [profiles = profiles_](const Request& request) {
    return json_output(profiles->edit(key_segment(request), parse_profile_body(request.body)));
  });
}

void ProfilesHandler::delete_(const ExchangePtr& exchange) {
  run_in_executor(exchange, [profiles = profiles_](const Request& request) {
    return answer(profiles->remove(key_segment(request)), [](const std::vector<std::string>& keys) {
      Value deleted_ids = Value::array();
      for (const auto& key : keys) deleted_ids.push_back(key);
      Value answer = Value::object();
      answer["success"] = true;
      answer["deleted_ids"] = std::move(deleted_ids);
      return answer;
    });
  });
}

}  // namespace kiosdeck::webhandlers
