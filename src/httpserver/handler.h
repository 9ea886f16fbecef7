#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "httpserver/exchange.h"
#include "httpserver/response.h"

namespace kiosdeck::httpserver {

class WebSocketEndpoint;

// The endpoint of one route, shared by every request on it. The server calls it on the loop
// thread; it knows requests and answers, never sockets.
class Handler {
 public:
  virtual ~Handler() = default;

  // Loop thread. Every request on the route that passed the server's checks (host, cross-site,
  // size limits). The handler answers through `exchange->finish()`, now or later from any thread;
  // an exchange dropped without an answer is answered 500. An exception thrown here answers 500.
  virtual void handle(const std::shared_ptr<Exchange>& exchange) = 0;

  // Headers every answer on this route begins with, the server's own error pages and refusals
  // included; the answer's own headers replace fields of the same name.
  virtual void set_default_headers(Response& /*response*/) const {}

  // Non-null for a route that upgrades to WebSocket.
  virtual WebSocketEndpoint* websocket_endpoint() { return nullptr; }
};

// Bodies above the route's limit are refused with 413 before they are read.
inline constexpr std::size_t DEFAULT_BODY_LIMIT = std::size_t{1} << 20;  // JSON bodies
inline constexpr std::size_t UPLOAD_BODY_LIMIT = std::size_t{16} << 20;  // file uploads

struct Route {
  std::string pattern;                 // a whole-path regular expression (RE2 syntax)
  std::shared_ptr<Handler> handler;
  std::size_t body_limit = DEFAULT_BODY_LIMIT;
};

}  // namespace kiosdeck::httpserver
