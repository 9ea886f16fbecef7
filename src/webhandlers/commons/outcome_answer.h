#pragma once
#include <utility>

#include <nlohmann/json.hpp>

#include "httpserver/response.h"
#include "services/outcome.h"
#include "webhandlers/commons/base_handler.h"

namespace kiosdeck::webhandlers {

// The one place where a service's typed error becomes the API's answer: every fault answers 200
// with {"success": false, "message": <the error's text>}; the page tells faults apart by the text.
int fault_status(services::Fault fault);
nlohmann::ordered_json failure_json(const services::Error& error);
httpserver::Response failure_answer(const services::Error& error);

// A service's outcome as the API's answer: its failure as above, else the JSON `write` makes of
// the value (the handler's answer on success).
template <class T, class Write>
httpserver::Response answer(const services::Outcome<T>& outcome, Write&& write) {
  if (!outcome) return failure_answer(outcome.error());
  return BaseHandler::json_output(std::forward<Write>(write)(outcome.value()));
}

// {"success": true, "message": text}, or the failure: the answer of actions that only report.
httpserver::Response message_answer(const services::Outcome<std::string>& outcome);

}  // namespace kiosdeck::webhandlers
