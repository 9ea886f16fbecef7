#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "httpserver/handler.h"
#include "httpserver/worker_pool.h"

namespace kiosdeck::webhandlers {

// The frame of every HTTP handler of the interface (one class per API area, and the pages).
//
// The entries get(), post(), put(), delete_() and head() run on the loop thread with the
// request (its route arguments in request().args). An entry hands its work to the shared
// worker pool with run_in_executor(); the work composes the answer as a value and never sees the
// connection; the loop sends it. Methods a class does not override answer 405; OPTIONS answers
// with the class's method list. Every answer, error pages included, carries the Server header.
// Handlers are made with std::make_shared (a work may keep its handler alive with
// shared_from_this()).
//
//   class DashboardHandler : public BaseHandler {
//    protected:
//     void get(const ExchangePtr& exchange) override {
//       run_in_executor(exchange, [](const httpserver::Request&) { return json_output(totals()); });
//     }
//   };
class BaseHandler : public httpserver::Handler, public std::enable_shared_from_this<BaseHandler> {
 public:
  using ExchangePtr = std::shared_ptr<httpserver::Exchange>;
  using Work = std::function<httpserver::Response(const httpserver::Request&)>;

  static constexpr const char* SERVER_NAME = "KiosDeck Local Server";

  // The request worker pool shared by every handler class: REQ_MAX_WORKERS threads, started
  // as needed, with one first-in, first-out queue without limit. It lives as long as the program.
  static httpserver::WorkerPool& executor();

  void handle(const ExchangePtr& exchange) final;
  void set_default_headers(httpserver::Response& response) const override;

  const std::vector<std::string>& available_request_methods() const { return _available_request_methods; }

  // A JSON answer: status (200 unless given), content type application/json and the body in
  // the API's JSON form (helpers::json_dumps).
  static httpserver::Response json_output(const nlohmann::ordered_json& data, int status = 200);

  // Runs `work` on the executor and sends what it returns from the loop. An error escaping the
  // work discards what it composed, is logged at ERROR with its details, and answers 500.
  static void run_in_executor(const ExchangePtr& exchange, Work work);

 protected:
  BaseHandler() = default;

  // The method names listed by the OPTIONS answer; classes replace it in their constructor.
  std::vector<std::string> _available_request_methods{"GET"};

  virtual void get(const ExchangePtr& exchange);
  virtual void post(const ExchangePtr& exchange);
  virtual void put(const ExchangePtr& exchange);
  virtual void delete_(const ExchangePtr& exchange);
  virtual void head(const ExchangePtr& exchange);
  // 200 with an empty body and Access-Control-Allow-Methods: the list joined by ", ".
  virtual void options(const ExchangePtr& exchange);

  static void method_not_allowed(const ExchangePtr& exchange);
};

}  // namespace kiosdeck::webhandlers
