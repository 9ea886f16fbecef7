/*
 * Answers each request that reaches a WebSocket endpoint through handle() by finishing it at once
 * with a refusal; GET and the other methods get different status codes.
 */
#include "httpserver/websocket.h"

#include "httpserver/request_guard.h"

namespace kiosdeck::httpserver {

void WebSocketEndpoint::handle(const std::shared_ptr<Exchange>& exchange) {
  const auto& method = exchange->request().method;
  if (method == "GET") {
    auto response = text_response(400, "Can \"Upgrade\" only to \"WebSocket\".");
    exchange->finish(std::move(response));
  } else {
    exchange->finish(error_page(405));
  }
}

}  // namespace kiosdeck::httpserver
