#include "webhandlers/webapi/proxies_handler.h"

#include <string>

#include "webhandlers/webapi/proxies_actions.h"

namespace kiosdeck::webhandlers {
namespace {

using httpserver::Request;

std::string key_segment(const Request& request) { return request.args.empty() ? std::string() : request.args.front(); }
bool asks_test(const Request& request) { return request.args.size() > 1 && !request.args[1].empty(); }

}  // namespace

ProxiesHandler::ProxiesHandler() { _available_request_methods = {"GET", "PUT"}; }

void ProxiesHandler::get(const ExchangePtr& exchange) {
  run_in_executor(exchange, [](const Request& request) {
    const std::string key = key_segment(request);
    if (asks_test(request)) return json_output(test_proxy(key));
    return json_output(key.empty() ? list_proxies() : find_proxy(key));
  });
}

void ProxiesHandler::put(const ExchangePtr& exchange) {
  // The test is only read; only the proxy itself is written.
  if (asks_test(exchange->request())) return method_not_allowed(exchange);
  run_in_executor(exchange,
                  [](const Request& request) { return json_output(put_proxy(key_segment(request), request.body)); });
}

}  // namespace kiosdeck::webhandlers
