/*
 * Parses Host and Origin values into lower-cased host and port pairs, then applies the
 * loopback-only and same-origin rules to requests. parse_host_port serves both header kinds,
 * host_allowed and origin_matches_host compare its results, and cross_site_refusal combines
 * Sec-Fetch-Site with the origin rule into a refusal message.
 */
#include "httpserver/request_guard.h"

#include <charconv>

#include "helpers/ascii.h"

namespace kiosdeck::httpserver {
namespace {

bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

}  // namespace

std::optional<HostPort> parse_host_port(std::string_view text, std::uint16_t default_port) {
  HostPort result;
  std::string_view rest;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    // The text starts with '[', so close < 2 can only mean "[]", an empty bracketed literal.
    if (close == std::string_view::npos || close < 2) return std::nullopt;
    for (char c : text.substr(1, close - 1)) {
      const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
                      c == '.';
      if (!ok) return std::nullopt;
    }
    // The brackets stay in the host, so "[::1]" compares equal to the literal that host_allowed
    // checks for.
    result.host = helpers::ascii_lower(text.substr(0, close + 1));
    rest = text.substr(close + 1);
  } else {
    const auto colon = text.find(':');
    // Without a colon, substr(0, npos) takes the whole text as the name.
    const std::string_view name = text.substr(0, colon);
    if (name.empty()) return std::nullopt;
    for (char c : name) {
      if (!is_host_char(c)) return std::nullopt;
    }
    result.host = helpers::ascii_lower(name);
    rest = colon == std::string_view::npos ? std::string_view{} : text.substr(colon);
  }
  if (rest.empty()) {
    result.port = default_port;
    return result;
  }
  // The rest must be ':' plus one to five digits: ":9915" passes, ":" and ":123456" fail on size,
  // and ":70000" fails the 65535 check below.
  if (rest.front() != ':' || rest.size() < 2 || rest.size() > 6) return std::nullopt;
  unsigned value = 0;
  const auto digits = rest.substr(1);
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc{} || end != digits.data() + digits.size() || value > 65535) return std::nullopt;
  result.port = static_cast<std::uint16_t>(value);
  return result;
}

std::optional<Origin> parse_origin(std::string_view origin) {
  const auto sep = origin.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  Origin result;
  result.scheme = helpers::ascii_lower(origin.substr(0, sep));
  std::uint16_t default_port = 0;
  if (result.scheme == "http" || result.scheme == "ws") {
    default_port = 80;
  } else if (result.scheme == "https" || result.scheme == "wss") {
    default_port = 443;
  } else {
    return std::nullopt;
  }
  std::string_view authority = origin.substr(sep + 3);
  if (!authority.empty() && authority.back() == '/') authority.remove_suffix(1);
  if (authority.find_first_of("/?#@") != std::string_view::npos) return std::nullopt;
  auto host = parse_host_port(authority, default_port);
  if (!host) return std::nullopt;
  result.host = std::move(*host);
  return result;
}

bool host_allowed(std::string_view host_header, std::uint16_t listen_port) {
  // A Host with no port counts as port 80, so it passes only when the server listens on 80.
  const auto host = parse_host_port(host_header, 80);
  if (!host || host->port != listen_port) return false;
  return host->host == "localhost" || host->host == "127.0.0.1" || host->host == "[::1]";
}

bool origin_matches_host(const Headers& headers) {
  const auto origin_text = headers.get("Origin");
  if (!origin_text) return true;
  const auto origin = parse_origin(*origin_text);
  // The server speaks plain HTTP only: a page of any other scheme is another origin.
  if (!origin || origin->scheme != "http") return false;
  // A missing Host becomes "", which parse_host_port rejects, so a request with an Origin but no
  // Host fails.
  const auto host = parse_host_port(headers.get("Host").value_or(""), 80);
  return host && origin->host.host == host->host && origin->host.port == host->port;
}

std::optional<std::string> cross_site_refusal(const Headers& headers) {
  // Sec-Fetch-Site is checked first, so its message is the one returned when both checks would
  // fail.
  if (const auto site = headers.get("Sec-Fetch-Site"); site && !iequals(*site, "same-origin") && !iequals(*site, "none")) {
    return std::string("Cross-site requests are not allowed");
  }
  if (!origin_matches_host(headers)) return std::string("Cross-origin requests are not allowed");
  return std::nullopt;
}

}  // namespace kiosdeck::httpserver
