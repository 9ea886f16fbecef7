/*
 * Handles one live-channel connection. On open it keeps a weak handle to the connection, creates
 * WSCommands bound to it, greets the page and joins the broadcaster's clients. Incoming texts go
 * to WSCommands, and closing leaves the broadcaster. Writes pass through the weak handle, so a
 * closed connection drops them.
 */
#include "webhandlers/websocket/ws_handler.h"

#include "prettylog/logger.h"
#include "webhandlers/websocket/ws_broadcaster.h"

namespace kiosdeck::webhandlers {

void WSHandler::open(const std::shared_ptr<httpserver::WebSocketConnection>& connection) {
  // Held weakly, so the handler never keeps a closed connection alive.
  connection_ = connection;
  _ws_commands = std::make_unique<WSCommands>(connection_);
  connection->write_message(std::string("connected"));
  // shared_from_this needs the handler owned by a shared_ptr, as websocket_route creates it.
  WSBroadcaster::add_client(shared_from_this());
  prettylog::root().debug("Connection opened. Total clients: {}", WSBroadcaster::client_count());
}

void WSHandler::on_message(std::string message) {
  // A message arriving before open finds no WSCommands and is ignored.
  if (_ws_commands) _ws_commands->execute(message);
}

void WSHandler::on_close() {
  // Removal goes by this pointer, matching how the broadcaster compares clients.
  WSBroadcaster::remove_client(this);
  prettylog::root().debug("Connection closed. Total clients: {}", WSBroadcaster::client_count());
}

void WSHandler::write_message(const std::shared_ptr<const std::string>& text) {
  if (auto connection = connection_.lock()) connection->write_message(text);
}

}  // namespace kiosdeck::webhandlers
