/*
 * Serves /api/proxies by handing each GET or PUT to the shared proxy service on a request worker
 * and wrapping the results in success objects. The first path segment is the profile key, and a
 * non-empty second segment asks for the test. GET runs the test when asked, finds one profile when
 * the key is set, and otherwise lists every profile. PUT parses the body and stores the proxy.
 * Service outcomes go through answer() with a builder for the success case.
 */
#include "webhandlers/webapi/proxies_handler.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "webhandlers/commons/outcome_answer.h"

namespace kiosdeck::webhandlers {
namespace {

using Value = nlohmann::ordered_json;
using httpserver::Request;

std::string key_segment(const Request& request) { return request.args.empty() ? std::string() : request.args.front(); }
// A trailing empty segment, as in /api/proxies/3/, does not count as a test request.
bool asks_test(const Request& request) { return request.args.size() > 1 && !request.args[1].empty(); }

Value success(Value data) {
  Value answer = Value::object();
  answer["success"] = true;
  answer["data"] = std::move(data);
  return answer;
}

Value proxy_data(const std::string& masked) {
  Value data = Value::object();
  data["proxy"] = masked;
  return success(std::move(data));
}

// The "proxy" member of a PUT body, when it is a text.
std::optional<std::string> proxy_text(const std::string& body) {
  // Malformed JSON throws here, just as a body that is not an object throws on the next line.
  const Value request = Value::parse(body.begin(), body.end());
  if (!request.is_object()) throw std::invalid_argument("the body of a proxy PUT must be a JSON object");
  const auto text = request.find("proxy");
  // A missing or non-text proxy member becomes nullopt, which is passed to the service's put as it
  // is.
  if (text == request.end() || !text->is_string()) return std::nullopt;
  return text->get<std::string>();
}

}  // namespace

ProxiesHandler::ProxiesHandler(const services::Services& services) : proxies_(services.proxies) {
  set_methods({{"GET", entry(&ProxiesHandler::get)}, {"PUT", entry(&ProxiesHandler::put)}});
}

void ProxiesHandler::get(const ExchangePtr& exchange) {
  // proxies_ is captured by value, so the worker holds its own shared reference to the service.
  run_in_executor(exchange, [proxies = proxies_](const Request& request) {
    const std::string key = key_segment(request);
    if (asks_test(request))
      return answer(proxies->test(key), [](const services::ProxyEcho& echo) {
        Value data = Value::object();
        data["ip"] = echo.ip;
        data["ms"] = echo.ms;
        return success(std::move(data));
      });
    if (!key.empty()) return answer(proxies->find(key), proxy_data);
    Value listed = Value::object();
    for (const auto& [id, masked] : proxies->list()) listed[std::to_string(id)] = masked;
    Value data = Value::object();
    data["proxies"] = std::move(listed);
    return json_output(success(std::move(data)));
  });
}

// The test check runs before any worker is used, so PUT .../test is refused with 405 without the
// body being read.
void ProxiesHandler::put(const ExchangePtr& exchange) {
  // The test is only read; only the proxy itself is written.
  if (asks_test(exchange->request())) return method_not_allowed(exchange);
  run_in_executor(exchange, [proxies = proxies_](const Request& request) {
    const std::optional<std::string> text = proxy_text(request.body);
    return answer(proxies->put(key_segment(request), text), proxy_data);
  });
}

}  // namespace kiosdeck::webhandlers
