#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "httpserver/headers.h"

namespace kiosdeck::httpserver {

// A host and port as written in a Host header or an origin ("localhost:9915", "[::1]:80").
struct HostPort {
  std::string host;  // lower case; IPv6 literals keep their brackets
  std::uint16_t port = 0;
};

// Parses "host[:port]"; a missing port gives `default_port`. Nothing for malformed text.
std::optional<HostPort> parse_host_port(std::string_view text, std::uint16_t default_port);

// Parses "scheme://host[:port]" (no path); the port defaults by scheme (http 80, https 443).
struct Origin {
  std::string scheme;
  HostPort host;
};
std::optional<Origin> parse_origin(std::string_view origin);

// A loopback service is reachable from every page the user opens: DNS rebinding is defeated by
// answering only requests that name the server as localhost, 127.0.0.1 or [::1] with its own port.
bool host_allowed(std::string_view host_header, std::uint16_t listen_port);

// The one origin rule, for requests and WebSocket handshakes alike: a request without Origin
// passes; one with Origin passes only when it is http://<the request's own Host> (host and port).
bool origin_matches_host(const Headers& headers);

// Why a request is refused as coming from another site, or nothing when it may pass.
// `Sec-Fetch-Site`, when present, must be `same-origin` or `none` (another port of localhost is
// `same-site`, and may not steer the program); and the origin rule above must hold.
std::optional<std::string> cross_site_refusal(const Headers& headers);

}  // namespace kiosdeck::httpserver
