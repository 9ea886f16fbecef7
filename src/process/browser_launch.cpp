/*
 * Works out from a proxy address whether it has credentials, whether it is SOCKS, and Chrome's
 * proxy value.
 */
#include "process/browser_launch.h"

namespace kiosdeck::process {
namespace {

// Only ASCII letters change.
std::string lower(std::string text) {
  for (auto& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

bool has_credentials(const helpers::ProxyAddress& proxy) { return !proxy.user.empty() || !proxy.password.empty(); }

// rfind at position 0 is a prefix test: "SOCKS5h" matches, "http" does not.
bool is_socks(const helpers::ProxyAddress& proxy) { return lower(proxy.scheme).rfind("socks", 0) == 0; }

std::string chrome_proxy_server(const helpers::ProxyAddress& proxy) {
  helpers::ProxyAddress bare = proxy;
  bare.scheme = lower(proxy.scheme);
  // For "SOCKS5H" with a user, the scheme becomes "socks5" and the credentials are cleared.
  if (bare.scheme == "socks5h") bare.scheme = "socks5";
  if (bare.scheme == "socks4a") bare.scheme = "socks4";
  bare.user.clear();
  bare.password.clear();
  return helpers::proxy_server_url(bare);
}

}  // namespace kiosdeck::process
