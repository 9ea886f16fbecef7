#include "helpers/proxy_address.h"

#include <array>
#include <charconv>

namespace kiosdeck::helpers {
namespace {

constexpr std::array<std::string_view, 4> SCHEMES = {"http", "https", "socks5", "socks5h"};

ProxyParse refused(std::string message) { return {std::nullopt, std::move(message)}; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = lower(c);
  return out;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::string percent_encoded(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += c;
    } else {
      out += '%';
      out += HEX[byte >> 4];
      out += HEX[byte & 0x0F];
    }
  }
  return out;
}

bool is_host_name(std::string_view host) {
  if (host.empty() || host.front() == '.' || host.front() == '-') return false;
  for (const char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool is_ipv6_literal(std::string_view inside) {
  if (inside.find(':') == std::string_view::npos) return false;
  for (const char c : inside)
    if (hex_value(c) < 0 && c != ':' && c != '.') return false;
  return true;
}

std::string host_part(const ProxyAddress& address) {
  return address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host;
}

std::string server_part(const ProxyAddress& address) { return host_part(address) + ":" + std::to_string(address.port); }

}  // namespace

ProxyParse parse_proxy_address(std::string_view text) {
  if (text.empty()) return refused("Alamat proxy kosong.");
  for (const char c : text) {
    if (is_blank(c)) return refused("Alamat proxy tidak boleh berisi spasi.");
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x21 || byte > 0x7E) return refused("Alamat proxy hanya boleh berisi huruf, angka dan tanda baca ASCII.");
  }

  const auto separator = text.find("://");
  if (separator == std::string_view::npos)
    return refused("Alamat proxy harus diawali skema: http://, https://, socks5:// atau socks5h://.");
  ProxyAddress address;
  address.scheme = lowered(text.substr(0, separator));
  bool known = false;
  for (const auto scheme : SCHEMES) known = known || scheme == address.scheme;
  if (!known)
    return refused("Skema proxy tidak dikenal: \"" + std::string(text.substr(0, separator)) +
                   "\". Gunakan http, https, socks5 atau socks5h.");

  std::string_view rest = text.substr(separator + 3);
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);

  // The credentials end at the last '@', so an unescaped '@' in a password still reads as meant.
  std::string_view authority = rest;
  const auto at = rest.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view userinfo = rest.substr(0, at);
    authority = rest.substr(at + 1);
    const auto colon = userinfo.find(':');
    const auto user = percent_decoded(userinfo.substr(0, colon));
    const auto password = colon == std::string_view::npos ? std::optional<std::string>("") : percent_decoded(userinfo.substr(colon + 1));
    if (!user || !password) return refused("Nama pengguna atau kata sandi proxy berisi kode % yang tidak valid.");
    if (user->empty()) return refused("Nama pengguna proxy kosong.");
    address.user = *user;
    address.password = *password;
  }
  if (authority.find('/') != std::string_view::npos || authority.find('?') != std::string_view::npos ||
      authority.find('#') != std::string_view::npos)
    return refused("Alamat proxy tidak boleh memuat path, hanya skema://host:port.");

  std::string_view host;
  std::string_view after_host;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos || !is_ipv6_literal(authority.substr(1, close - 1)))
      return refused("Host proxy tidak valid.");
    host = authority.substr(1, close - 1);
    after_host = authority.substr(close + 1);
  } else {
    const auto colon = authority.find(':');
    host = authority.substr(0, colon);
    after_host = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
    if (host.empty()) return refused("Host proxy kosong.");
    if (!is_host_name(host)) return refused("Host proxy tidak valid: \"" + std::string(host) + "\".");
  }
  address.host = lowered(host);

  if (after_host.empty() || after_host == ":") return refused("Port proxy belum diisi (contoh: http://host:8080).");
  if (after_host.front() != ':') return refused("Host proxy tidak valid.");
  const std::string_view port_text = after_host.substr(1);
  unsigned long port = 0;
  const auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (error == std::errc::result_out_of_range) return refused("Port proxy harus di antara 1 dan 65535.");
  if (error != std::errc() || end != port_text.data() + port_text.size()) return refused("Port proxy harus berupa angka.");
  if (port < 1 || port > 65535) return refused("Port proxy harus di antara 1 dan 65535.");
  address.port = static_cast<std::uint16_t>(port);
  return {std::move(address), {}};
}

std::string proxy_server_url(const ProxyAddress& address) { return address.scheme + "://" + server_part(address); }

std::string masked_proxy(const ProxyAddress& address) {
  std::string credentials;
  if (!address.user.empty()) {
    credentials = percent_encoded(address.user);
    if (!address.password.empty()) credentials += ":" + std::string(MASKED_PASSWORD);
    credentials += "@";
  }
  return address.scheme + "://" + credentials + server_part(address);
}

std::string proxy_url_with_credentials(const ProxyAddress& address) {
  std::string credentials;
  if (!address.user.empty()) {
    credentials = percent_encoded(address.user);
    if (!address.password.empty()) credentials += ":" + percent_encoded(address.password);
    credentials += "@";
  }
  return address.scheme + "://" + credentials + server_part(address);
}

bool same_proxy(const std::optional<ProxyAddress>& a, const std::optional<ProxyAddress>& b) {
  if (!a || !b) return !a && !b;
  return a->scheme == b->scheme && a->host == b->host && a->port == b->port && a->user == b->user &&
         a->password == b->password;
}

}  // namespace kiosdeck::helpers
