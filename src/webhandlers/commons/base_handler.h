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
// A handler declares the methods it serves in one table (set_methods), which both dispatches the
// requests and makes the OPTIONS answer, so the two cannot disagree. An entry runs on the loop
// thread with the request (its route arguments in request().args) and hands its work to the
// shared worker pool with run_in_executor(); the work composes the answer as a value and never sees
// the connection; the loop sends it. A method outside the table, or listed without an entry,
// answers 405; OPTIONS answers with the table's listed names. Every answer, error pages included,
// carries the Server header. Handlers are made with std::make_shared (a work may keep its handler
// alive with shared_from_this()).
//
//   class DashboardHandler : public BaseHandler {
//    public:
//     DashboardHandler() { set_methods({{"GET", entry(&DashboardHandler::get)}}); }
//    private:
//     void get(const ExchangePtr& exchange) {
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

  // The names OPTIONS lists, in the table's order.
  std::vector<std::string> available_request_methods() const;

  // A JSON answer: status (200 unless given), content type application/json and the body in
  // the API's JSON form (helpers::json_dumps).
  static httpserver::Response json_output(const nlohmann::ordered_json& data, int status = 200);

  // Runs `work` on the executor and sends what it returns from the loop. An error escaping the
  // work discards what it composed, is logged at ERROR with its details, and answers 500.
  static void run_in_executor(const ExchangePtr& exchange, Work work);

 protected:
  using Entry = std::function<void(const ExchangePtr&)>;
  // Whether OPTIONS names a method. Some methods are served without being announced (a static
  // file's HEAD) or announced without being served (PATCH of the profiles), as the page has
  // always been told.
  enum class Listed { yes, no };
  struct Method {
    std::string name;
    Entry entry;  // empty: announced only, answers 405
    Listed listed = Listed::yes;
  };

  BaseHandler() = default;
  BaseHandler(const BaseHandler&) = delete;
  BaseHandler& operator=(const BaseHandler&) = delete;

  // The handler's table, in the order OPTIONS lists the names; without one a handler lists GET
  // and serves nothing.
  void set_methods(std::vector<Method> methods) { methods_ = std::move(methods); }

  // An entry calling `member` of this handler (the table lives in the handler, so `this` does).
  template <class H>
  Entry entry(void (H::*member)(const ExchangePtr&)) {
    H* self = static_cast<H*>(this);
    return [self, member](const ExchangePtr& exchange) { (self->*member)(exchange); };
  }

  static void method_not_allowed(const ExchangePtr& exchange);

 private:
  // 200 with an empty body and Access-Control-Allow-Methods: the listed names joined by ", ".
  void options(const ExchangePtr& exchange) const;

  std::vector<Method> methods_{{"GET", {}}};
};

}  // namespace kiosdeck::webhandlers
