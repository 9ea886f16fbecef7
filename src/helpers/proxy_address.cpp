#include "helpers/proxy_address.h"

namespace kiosdeck::helpers {

ProxyParse parse_proxy_address(std::string_view) { return ProxyParse{std::nullopt, "not supported"}; }

std::string proxy_server_url(const ProxyAddress& proxy) {
  const bool v6 = proxy.host.find(':') != std::string::npos;
  return proxy.scheme + "://" + (v6 ? "[" + proxy.host + "]" : proxy.host) + ":" + std::to_string(proxy.port);
}

std::string masked_proxy(const ProxyAddress& proxy) {
  return proxy.user.empty() ? proxy_server_url(proxy) : proxy.scheme + "://" + proxy.user + ":***@" + proxy.host + ":" + std::to_string(proxy.port);
}

bool same_proxy(const std::optional<ProxyAddress>& a, const std::optional<ProxyAddress>& b) {
  if (!a || !b) return !a && !b;
  return a->scheme == b->scheme && a->host == b->host && a->port == b->port && a->user == b->user && a->password == b->password;
}

}  // namespace kiosdeck::helpers
