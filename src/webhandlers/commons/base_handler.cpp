/*
 * Implements the handler frame. handle() dispatches each request through the method table a
 * subclass sets, falling back to the OPTIONS answer or 405. run_in_executor() moves the work onto
 * the one process-wide worker pool, turns any escaping exception into a logged 500, and hands the
 * composed Response to exchange->finish(). OPTIONS and dispatch both read methods_, so the listed
 * names and the served ones come from one table.
 */
#include "webhandlers/commons/base_handler.h"

#include <exception>

#include "configs/constants.h"
#include "helpers/json_output.h"
#include "httpserver/response.h"
#include "prettylog/logger.h"

namespace kiosdeck::webhandlers {

using httpserver::Response;

httpserver::WorkerPool& BaseHandler::executor() {
  // A function-local static: built on the first call (thread-safe since C++11), shared by every
  // handler class, and destroyed at program exit.
  static httpserver::WorkerPool pool(static_cast<std::size_t>(configs::REQ_MAX_WORKERS));
  return pool;
}

void BaseHandler::handle(const ExchangePtr& exchange) {
  const std::string& method = exchange->request().method;
  // The first row whose name matches and that has an entry wins. A row with an empty entry is
  // skipped, so that method falls through to OPTIONS or 405.
  for (const auto& served : methods_)
    if (served.name == method && served.entry) return served.entry(exchange);
  if (method == "OPTIONS") return options(exchange);
  method_not_allowed(exchange);
}

std::vector<std::string> BaseHandler::available_request_methods() const {
  std::vector<std::string> names;
  for (const auto& method : methods_)
    if (method.listed == Listed::yes) names.push_back(method.name);
  return names;
}

void BaseHandler::set_default_headers(Response& response) const { response.headers.set("Server", SERVER_NAME); }

Response BaseHandler::json_output(const nlohmann::ordered_json& data, int status) {
  Response response;
  response.status = status;
  response.headers.set("Content-Type", "application/json");
  response.body = helpers::json_dumps(data);
  return response;
}

void BaseHandler::run_in_executor(const ExchangePtr& exchange, Work work) {
  // Capturing exchange by value keeps the shared exchange alive while the work waits in the queue
  // and runs.
  executor().submit([exchange, work = std::move(work)] {
    Response response;
    try {
      response = work(exchange->request());
    } catch (const std::exception& error) {
      const auto& request = exchange->request();
      prettylog::root().exception(error, "Uncaught exception {} {} ({})", request.method, request.target,
                                  request.remote_ip);
      response = httpserver::error_page(500);
    } catch (...) {
      const auto& request = exchange->request();
      prettylog::root().error("Uncaught exception {} {} ({}): unknown error", request.method, request.target,
                              request.remote_ip);
      response = httpserver::error_page(500);
    }
    // Posted back to the loop, which writes it.
    exchange->finish(std::move(response));
  });
}

void BaseHandler::method_not_allowed(const ExchangePtr& exchange) { exchange->finish(httpserver::error_page(405)); }

void BaseHandler::options(const ExchangePtr& exchange) const {
  std::string methods;
  for (const auto& name : available_request_methods()) {
    if (!methods.empty()) methods += ", ";
    methods += name;
  }
  Response response;
  response.headers.set("Access-Control-Allow-Methods", methods);
  exchange->finish(std::move(response));
}

}  // namespace kiosdeck::webhandlers
