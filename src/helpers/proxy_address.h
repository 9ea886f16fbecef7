#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kiosdeck::helpers {

struct ProxyAddress {
  std::string scheme;
  std::string host;
  std::uint16_t port = 0;
  std::string user;
  std::string password;
};

struct ProxyParse {
  std::optional<ProxyAddress> address;
  std::string error;
};

ProxyParse parse_proxy_address(std::string_view text);
// scheme://host:port, never the credentials.
std::string proxy_server_url(const ProxyAddress& proxy);
std::string masked_proxy(const ProxyAddress& proxy);
bool same_proxy(const std::optional<ProxyAddress>& a, const std::optional<ProxyAddress>& b);

}  // namespace kiosdeck::helpers
