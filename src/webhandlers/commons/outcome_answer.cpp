#include "webhandlers/commons/outcome_answer.h"

namespace kiosdeck::webhandlers {

int fault_status(services::Fault fault) {
  switch (fault) {
    case services::Fault::not_found:
    case services::Fault::refused:
    case services::Fault::bad_input:
    case services::Fault::failed:
      break;
  }
  // The page reads the outcome from the body; every refusal so far is a successful request.
  return 200;
}

nlohmann::ordered_json failure_json(const services::Error& error) {
  return {{"success", false}, {"message", error.message}};
}

httpserver::Response failure_answer(const services::Error& error) {
  return BaseHandler::json_output(failure_json(error), fault_status(error.fault));
}

httpserver::Response message_answer(const services::Outcome<std::string>& outcome) {
  return answer(outcome, [](const std::string& text) { return nlohmann::ordered_json{{"success", true}, {"message", text}}; });
}

}  // namespace kiosdeck::webhandlers
