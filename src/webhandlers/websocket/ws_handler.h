#pragma once
#include <memory>
#include <string>

#include "httpserver/websocket.h"
#include "webhandlers/websocket/ws_commands.h"

namespace kiosdeck::webhandlers {

// One live-channel connection at /ws. The handshake is refused with 403 when Origin names
// another host:port than Host, and a plain GET gets 400 (the server's WebSocket endpoint).
class WSHandler : public httpserver::WebSocketHandler, public std::enable_shared_from_this<WSHandler> {
 public:
  // The route table's endpoint for /ws: one WSHandler per connection.
  static std::shared_ptr<httpserver::Handler> route() { return httpserver::websocket_route<WSHandler>(); }

  // Greets the page with "connected", then joins the broadcast clients.
  void open(const std::shared_ptr<httpserver::WebSocketConnection>& connection) override;
  void on_message(std::string message) override;
  void on_close() override;

  // Loop thread. Dropped once the connection has gone.
  void write_message(const std::shared_ptr<const std::string>& text);

 private:
  std::weak_ptr<httpserver::WebSocketConnection> connection_;
  std::unique_ptr<WSCommands> _ws_commands;
};

}  // namespace kiosdeck::webhandlers
