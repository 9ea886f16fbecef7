/*
 * Asks an address echo service, through a given proxy, which address it sees, and turns the
 * outcome into a ProxyEcho. ask_address_through builds a one-off session from echo_options, times
 * a single GET, and hands the body to address_in. address_in accepts either bare text or a JSON
 * object's "ip" string, and vets it with looks_like_address. A non-200 status, an answer without
 * an address and a transport error each map to their own Indonesian message through failed.
 * Transport errors are further split by the proxy trouble the session reports.
 */
#include "crawler/proxy_echo.h"

#include <chrono>
#include <string_view>

#include <nlohmann/json.hpp>

#include "configs/constants.h"
#include "crawler/profile_check.h"
#include "helpers/text.h"
#include "httpclient/http_session.h"

namespace kiosdeck::crawler {
namespace {

// Longest address text taken from an echo (an IPv6 address with a zone fits easily).
constexpr std::size_t MAX_ADDRESS_LENGTH = 64;
// Caps the body the session will accept; an address answer needs only a few dozen bytes.
constexpr std::size_t MAX_ECHO_BODY = 64 * 1024;

// The brace order follows ProxyEcho's fields: success, ip, ms, message.
ProxyEcho failed(std::string message) { return {false, {}, 0, std::move(message)}; }

// Digits, hexadecimal letters, dots, colons: an IPv4 or IPv6 address, nothing a page would render.
bool looks_like_address(std::string_view text) {
  if (text.empty() || text.size() > MAX_ADDRESS_LENGTH) return false;
  bool digit = false;
  for (const char c : text) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '.' && c != ':') return false;
    // A text made only of dots and colons, such as "...", never sets digit and is rejected at the
    // return.
    digit = digit || hex;
  }
  return digit;
}

std::string address_in(const std::string& body) {
  const std::string text = helpers::trim_whitespace(body);
  if (text.starts_with('{')) {
    // With exceptions off, malformed JSON yields a discarded value instead of throwing, so
    // is_object fails and the function returns an empty string.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_object() && json.contains("ip") && json["ip"].is_string()) {
      const std::string ip = helpers::trim_whitespace(json["ip"].get<std::string>());
      return looks_like_address(ip) ? ip : std::string();
    }
    // An object without a string "ip" gives no address; its text is not retried as a plain-text
    // answer.
    return {};
  }
  return looks_like_address(text) ? text : std::string();
}

httpclient::SessionOptions echo_options(const helpers::ProxyAddress& proxy) {
  const auto& c = configs::constants();
  httpclient::SessionOptions options;
  options.user_agent = c.USER_AGENT;
  options.connect_timeout = std::chrono::seconds(REQUEST_TIMEOUT);
  options.read_timeout = std::chrono::seconds(REQUEST_TIMEOUT);
  options.total_timeout = std::chrono::seconds(REQUEST_TOTAL_TIMEOUT);
  options.ca_bundle = c.CA_BUNDLE;
  options.max_body_bytes = MAX_ECHO_BODY;
  // With resending off, a dropped connection is reported as a failure rather than sent again,
  // keeping the check to one request.
  options.resend_on_lost_connection = false;
  options.proxy = proxy;
  return options;
}

}  // namespace

ProxyEcho ask_address_through(const helpers::ProxyAddress& proxy, const std::string& echo_url) {
  using Clock = std::chrono::steady_clock;
  try {
    httpclient::HttpSession session(echo_options(proxy));
    const auto started = Clock::now();
    const auto answer = session.get(echo_url, {{"Accept", "application/json, text/plain"}});
    // Only the GET is timed, not building the session, so ms is the request's round trip alone.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    // Any status other than exactly 200 fails, including other 2xx codes.
    if (answer.status != 200)
      return failed("Proxy tersambung, tetapi layanan pemeriksa alamat menjawab status " + std::to_string(answer.status) + ".");
    const std::string ip = address_in(answer.body);
    if (ip.empty()) return failed("Proxy tersambung, tetapi jawaban layanan pemeriksa alamat tidak berisi alamat IP.");
    return {true, ip, ms, {}};
  } catch (const httpclient::TransportError& e) {
    // The session's classification of the error picks the message; ProxyTrouble::none falls
    // through to the message that blames the echo service.
    switch (e.proxy_trouble()) {
      case httpclient::ProxyTrouble::refused_credentials:
        return failed("Proxy menolak nama pengguna atau kata sandi.");
      case httpclient::ProxyTrouble::not_answering:
        return failed("Proxy tidak menjawab (" + std::string(e.what()) + ").");
      case httpclient::ProxyTrouble::none:
        break;
    }
    return failed("Layanan pemeriksa alamat tidak bisa dihubungi lewat proxy (" + std::string(e.what()) + ").");
  }
}

}  // namespace kiosdeck::crawler
