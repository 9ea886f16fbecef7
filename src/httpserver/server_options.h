#pragma once
#include <chrono>
#include <cstddef>
#include <string>

namespace kiosdeck::httpserver {

// Limits and fixed headers of the server. The defaults suit the local interface.
struct ServerOptions {
  // Request line and header fields together; more is answered 431 and the connection closed.
  std::size_t header_limit = 16 * 1024;
  // Waiting for the next request, until its whole header has arrived: an idle keep-alive
  // connection and a sender that trickles its header are both closed when it runs out.
  std::chrono::milliseconds idle_timeout{30'000};
  // Receiving the body once the header is in.
  std::chrono::milliseconds body_timeout{60'000};
  // Sending one answer.
  std::chrono::milliseconds write_timeout{60'000};
  std::chrono::milliseconds websocket_handshake_timeout{10'000};
  // One incoming WebSocket message; a larger one closes the connection (close code 1009).
  std::size_t websocket_message_limit = 64 * 1024;
  // Unsent outgoing bytes of one WebSocket connection before the page is disconnected.
  std::size_t websocket_backlog_limit = std::size_t{8} << 20;
  // The Server header of the answers no route has taken yet (431, and 413 before the route is
  // known); answers on a route carry the route handler's own default headers instead.
  std::string server_name;
  // Sent with every HTML answer: the pages are never framed by another site.
  std::string page_security_policy =
      "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; object-src 'none'; "
      "base-uri 'self'; form-action 'self'; frame-ancestors 'none'";
};

}  // namespace kiosdeck::httpserver
