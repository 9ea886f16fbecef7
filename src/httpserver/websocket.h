#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "httpserver/handler.h"
#include "httpserver/request.h"

namespace kiosdeck::httpserver {

// The server's side of one open WebSocket connection. Loop thread only.
// Every connection has its own outgoing queue: a slow page never blocks the loop or other pages.
// A page whose unsent backlog passes the server's limit (8 MiB by default) is disconnected.
class WebSocketConnection {
 public:
  virtual ~WebSocketConnection() = default;
  // Queues one text message. Sharing the text lets one broadcast serve every page.
  virtual void write_message(std::shared_ptr<const std::string> text) = 0;
  void write_message(std::string text) { write_message(std::make_shared<const std::string>(std::move(text))); }
  // Drops the connection; on_close follows.
  virtual void close() = 0;
  virtual std::size_t backlog_bytes() const = 0;
  virtual bool is_open() const = 0;
};

// One per WebSocket connection, made by the route's endpoint for each handshake.
// Loop thread only; open, on_message and on_close are each called by the server.
class WebSocketHandler {
 public:
  virtual ~WebSocketHandler() = default;

  // The handshake succeeded. Keep the connection weakly: the server owns it.
  virtual void open(const std::shared_ptr<WebSocketConnection>& /*connection*/) {}
  virtual void on_message(std::string /*message*/) {}
  // Called once, when the connection has closed (also when the server goes away).
  virtual void on_close() {}
};

// A route endpoint that upgrades to WebSocket. A plain GET is answered 400, other methods 405.
class WebSocketEndpoint : public Handler {
 public:
  virtual std::shared_ptr<WebSocketHandler> create(const Request& request) = 0;
  void handle(const std::shared_ptr<Exchange>& exchange) override;
  WebSocketEndpoint* websocket_endpoint() override { return this; }
};

// The endpoint that makes one `H` (default-constructible) per connection.
template <class H>
class WebSocketRoute final : public WebSocketEndpoint {
 public:
  std::shared_ptr<WebSocketHandler> create(const Request&) override { return std::make_shared<H>(); }
};

template <class H>
std::shared_ptr<Handler> websocket_route() {
  return std::make_shared<WebSocketRoute<H>>();
}

}  // namespace kiosdeck::httpserver
