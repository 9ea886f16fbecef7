/*
 * Parses one Set-Cookie header into a JarCookie the way a browser would store it. parse_set_cookie
 * splits the name=value pair from the attributes, then walks the attributes in order, so a later
 * duplicate overwrites an earlier one. Max-Age and Expires are converted by max_age_expiry and
 * expires_expiry into epoch seconds capped at MAX_JAR_EXPIRY. The Domain attribute is then checked
 * against the request host with may_name_domain. default_path supplies the path when none or a bad
 * one is given. An expiry of 0 marks a cookie that had neither Max-Age nor Expires.
 */
#include "crawler/set_cookie.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

#include <curl/curl.h>

#include "helpers/ascii.h"
#include "helpers/text.h"

namespace kiosdeck::crawler {
namespace {

// The directory of the request's path, the path a cookie gets when it names none.
std::string default_path(std::string_view request_path) {
  // Examples: "/shop/items" gives "/shop", "/shop" gives "/", and an empty or relative path such
  // as "shop" gives "/".
  if (!request_path.starts_with('/')) return "/";
  const auto last = request_path.rfind('/');
  return last == 0 ? "/" : std::string(request_path.substr(0, last));
}

// Seconds since the epoch at which a cookie of this Max-Age ends; past values all become 1.
std::optional<std::int64_t> max_age_expiry(std::string_view text, std::int64_t now) {
  if (text.empty()) return std::nullopt;
  const bool negative = text.front() == '-';
  const std::string_view digits = negative ? text.substr(1) : text;
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  // Any negative count, such as "-5", becomes 1, a moment long past, so the cookie is stored as
  // already expired.
  if (negative) return 1;
  std::int64_t seconds = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
  // The overflow test runs before the general error test, so an out-of-range count clamps instead
  // of being dropped; comparing against MAX_JAR_EXPIRY - now avoids overflowing now + seconds.
  if (ec == std::errc::result_out_of_range || seconds >= MAX_JAR_EXPIRY - now) return MAX_JAR_EXPIRY;
  if (ec != std::errc()) return std::nullopt;
  // "0" gives 1, expired at once; "60" with now = 1000 gives 1060.
  return seconds <= 0 ? 1 : now + seconds;
}

std::optional<std::int64_t> expires_expiry(std::string_view text) {
  const time_t when = curl_getdate(std::string(text).c_str(), nullptr);
  // curl_getdate returns -1 for a date it cannot parse; the attribute is then ignored.
  if (when == -1) return std::nullopt;
  // Dates at or before the epoch become 1, the same "already expired" marker Max-Age uses.
  if (when <= 0) return 1;
  return std::min<std::int64_t>(when, MAX_JAR_EXPIRY);
}

bool is_address(std::string_view host) {
  // A colon marks IPv6; digits and dots alone mark IPv4. An empty host also counts as an address,
  // since all_of is true over nothing.
  return host.find(':') != std::string_view::npos ||
         std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// Whether a cookie from `host` may name `domain` (lower case, no leading dot): the host itself, or a
// parent of it with at least two labels, so no site sets cookies for a whole top-level domain.
bool may_name_domain(std::string_view host, std::string_view domain) {
  if (domain == host) return true;
  if (is_address(host) || domain.find('.') == std::string_view::npos) return false;
  // Host "shop.example.com" with domain "example.com" passes, because the character before the
  // suffix is '.'. "badexample.com" fails, because that character is 'd'. A dotless domain like
  // "com" was already refused above.
  return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

}  // namespace

std::optional<JarCookie> parse_set_cookie(std::string_view header, const httpclient::RequestTarget& from,
                                          std::int64_t now) {
  // Only the first ';' ends the pair, and below only the first '=' splits it, so "a=b=c" gives
  // name "a" and value "b=c".
  const auto semicolon = header.find(';');
  const std::string_view pair = header.substr(0, semicolon);
  const auto equals = pair.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  JarCookie cookie;
  cookie.name = std::string(helpers::trim_blanks(pair.substr(0, equals)));
  cookie.value = std::string(helpers::trim_blanks(pair.substr(equals + 1)));
  if (cookie.name.empty() || has_control_characters(cookie.name) || has_control_characters(cookie.value))
    return std::nullopt;

  std::optional<std::int64_t> max_age;
  std::optional<std::int64_t> expires;
  std::optional<std::string> domain;
  std::optional<std::string> path;
  std::string_view rest = semicolon == std::string_view::npos ? std::string_view() : header.substr(semicolon + 1);
  while (!rest.empty()) {
    const auto end = rest.find(';');
    const std::string_view attribute = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const auto eq = attribute.find('=');
    const std::string_view key = helpers::trim_blanks(attribute.substr(0, eq));
    // A flag attribute such as "Secure" has no '=' and gets an empty value.
    const std::string_view value = eq == std::string_view::npos ? std::string_view() : helpers::trim_blanks(attribute.substr(eq + 1));
    if (helpers::ascii_iequals(key, "max-age")) {
      // An unreadable Max-Age is skipped and leaves any earlier valid one in place.
      if (auto e = max_age_expiry(value, now)) max_age = e;
    } else if (helpers::ascii_iequals(key, "expires")) {
      if (auto e = expires_expiry(value)) expires = e;
    } else if (helpers::ascii_iequals(key, "domain")) {
      std::string_view d = value;
      if (d.starts_with('.')) d.remove_prefix(1);
      // "Domain=." or an empty Domain leaves domain unset, so the cookie stays host-only.
      if (!d.empty()) domain = helpers::ascii_lower(d);
    } else if (helpers::ascii_iequals(key, "path")) {
      // An invalid Path takes the request's directory, replacing any earlier valid Path.
      path = value.starts_with('/') && !has_control_characters(value) ? std::string(value) : default_path(from.path);
    } else if (helpers::ascii_iequals(key, "secure")) {
      cookie.secure = true;
    } else if (helpers::ascii_iequals(key, "httponly")) {
      cookie.http_only = true;
    }
  }
  // A Secure cookie received over plain HTTP is dropped entirely.
  if (cookie.secure && from.scheme != "https") return std::nullopt;

  // A Domain equal to an address host is treated as if absent, giving a host-only cookie for that
  // address rather than a refusal.
  if (domain && !(is_address(from.host) && *domain == from.host)) {
    if (!may_name_domain(from.host, *domain)) return std::nullopt;
    cookie.domain = "." + *domain;
    cookie.include_subdomains = true;
  } else {
    cookie.domain = from.host;
    cookie.include_subdomains = false;
  }
  cookie.path = path.value_or(default_path(from.path));
  // Max-Age wins over Expires whichever comes first in the header; 0 when neither was readable.
  cookie.expiry = max_age.value_or(expires.value_or(0));
  return cookie;
}

}  // namespace kiosdeck::crawler
