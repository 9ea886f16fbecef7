#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kiosdeck::helpers {

// One proxy a profile's traffic goes through. The credentials are kept decoded (as the proxy
// receives them); host is lower case and never carries the brackets of an IPv6 literal.
struct ProxyAddress {
  std::string scheme;  // "http", "https", "socks5", "socks5h"
  std::string host;
  std::uint16_t port = 0;
  std::string user;      // empty when none
  std::string password;  // empty when none
};

// The outcome of reading a proxy text: an address, or an Indonesian message naming what is wrong.
// The message never quotes the password.
struct ProxyParse {
  std::optional<ProxyAddress> address;
  std::string error;
};

// Reads "scheme://[user[:password]@]host:port[/]". The scheme is one of the four above (any letter
// case); user and password may hold %XX escapes (needed for ':', '@' or '/'). Refused: an empty text,
// blanks or characters outside printable ASCII anywhere, an unknown scheme, a missing host or port,
// a port outside 1-65535, and anything after the port but a single '/'.
ProxyParse parse_proxy_address(std::string_view text);

// scheme://host:port, never the credentials (what a browser's proxy switch takes).
std::string proxy_server_url(const ProxyAddress& address);

// scheme://user:***@host:port, scheme://user@host:port without a password, or scheme://host:port:
// the form that may be shown, logged or sent to the page.
std::string masked_proxy(const ProxyAddress& address);

// The whole address with its credentials %-escaped, so parse_proxy_address gives it back unchanged.
// For storage only (enciphered); never shown or logged.
std::string proxy_url_with_credentials(const ProxyAddress& address);

// Every field equal; two absent proxies are the same, an absent and a present one are not.
bool same_proxy(const std::optional<ProxyAddress>& a, const std::optional<ProxyAddress>& b);

// The text masked_proxy() writes in place of a password.
inline constexpr std::string_view MASKED_PASSWORD = "***";

}  // namespace kiosdeck::helpers
