#include "webhandlers/webapi/auto_login_handler.h"

#include <string_view>

#include "webhandlers/commons/outcome_answer.h"

namespace kiosdeck::webhandlers {

AutoLoginHandler::AutoLoginHandler(const services::Services& services) : auto_login_(services.auto_login) {
  set_methods({{"GET", entry(&AutoLoginHandler::get)}});
}

void AutoLoginHandler::get(const ExchangePtr& exchange) {
  run_in_executor(exchange, [auto_login = auto_login_](const httpserver::Request& request) {
    const auto selection =
        services::parse_auto_login_item(request.args.empty() ? std::string_view() : std::string_view(request.args.front()));
    if (!selection) return failure_answer(services::bad_input("IDs are Required!"));
    return message_answer(auto_login->start(*selection));
  });
}

AutoLoginStopHandler::AutoLoginStopHandler(const services::Services& services) : auto_login_(services.auto_login) {
  set_methods({{"POST", entry(&AutoLoginStopHandler::post)}});
}

void AutoLoginStopHandler::post(const ExchangePtr& exchange) {
  run_in_executor(exchange, [auto_login = auto_login_](const httpserver::Request&) {
    return message_answer(auto_login->stop());
  });
}

}  // namespace kiosdeck::webhandlers
