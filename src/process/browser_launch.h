#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "helpers/proxy_address.h"

namespace kiosdeck::process {

// What a controlled browser is started with and keeps for its whole life: Chrome takes its
// folder and its proxy only when it starts.
struct BrowserLaunch {
  std::filesystem::path profile_folder;
  std::optional<helpers::ProxyAddress> proxy;  // nothing: the browser goes direct
  // With a proxy that asks for a password: the first page the browser opens, which meets the
  // proxy's challenge while it can be answered (ProxyChallengeAnswerer). Not part of the identity.
  std::string warm_up_url;

  bool operator==(const BrowserLaunch& other) const {
    return profile_folder == other.profile_folder && helpers::same_proxy(proxy, other.proxy);
  }
};

// What the browser is refused with for a SOCKS proxy that needs a password: Chrome cannot
// authenticate to a SOCKS proxy, and going direct instead would show the shop's own address.
// What the browser is refused with when the proxy refuses the profile's user name or password.
inline constexpr const char* PROXY_REFUSED_MESSAGE =
    "Proxy menolak username/password profil ini. Periksa proxy profil lalu coba lagi.";
inline constexpr const char* SOCKS_PASSWORD_MESSAGE =
    "Proxy SOCKS dengan username/password tidak didukung oleh Chrome. Gunakan proxy HTTP untuk profil ini, "
    "atau proxy SOCKS tanpa password.";

// The --proxy-server value for Chrome: scheme://host:port, never the credentials. Schemes Chrome
// does not name (socks5h, socks4a) become the ones it does; it resolves names through SOCKS anyway.
std::string chrome_proxy_server(const helpers::ProxyAddress& proxy);
bool has_credentials(const helpers::ProxyAddress& proxy);
bool is_socks(const helpers::ProxyAddress& proxy);

}  // namespace kiosdeck::process
