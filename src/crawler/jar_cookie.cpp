/*
 * Turns session-file records into the HTTP jar's cookies and decides which jar cookies go with a
 * request. jar_cookie_from_record reads fields through text_field, rejects what the jar cannot
 * hold as written, and maps the expiry through jar_expiry_of; cookie_matches combines a host test
 * with a path-prefix test.
 */
#include "crawler/jar_cookie.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <fmt/format.h>

#include "helpers/ascii.h"

namespace kiosdeck::crawler {
namespace {

// A host name or an address; a record naming anything else (spaces, '#', "Set-Cookie:") as its domain
// is not a cookie any browser made.
bool is_host_name(std::string_view domain) {
  return std::all_of(domain.begin(), domain.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
  });
}

using pcookies::CookieKey;
using Kind = pcookies::CookieValue::Kind;

// A missing or null field yields the fallback, and a whole number becomes its decimal text (42
// gives "42"); any other kind fails and names the field in `why`.
std::optional<std::string> text_field(const pcookies::SessionCookie& record, CookieKey key, std::string fallback,
                                      std::string* why) {
  const pcookies::CookieValue* v = record.get(key);
  if (v == nullptr || v->is_null()) return fallback;
  if (v->is_text()) return std::string(v->as_text());
  if (v->kind() == Kind::kInteger) return std::to_string(v->as_integer());
  if (v->kind() == Kind::kUnsigned) return std::to_string(v->as_unsigned());
  if (why) *why = fmt::format("field {} is not a text", pcookies::key_text(key));
  return std::nullopt;
}

}  // namespace

std::int64_t jar_expiry_of(const pcookies::SessionCookie& record) {
  const pcookies::CookieValue* it = record.get(CookieKey::kExpiry);
  if (it == nullptr) return 0;
  double seconds = 0;
  if (it->kind() == Kind::kInteger) {
    const auto v = it->as_integer();
    // Zero and negative integers pass unchanged, and a positive one is held at MAX_JAR_EXPIRY; an
    // unsigned value becomes MAX_JAR_EXPIRY whatever its size.
    return v <= 0 ? v : std::min(v, MAX_JAR_EXPIRY);
  }
  if (it->kind() == Kind::kUnsigned) return MAX_JAR_EXPIRY;
  if (it->kind() != Kind::kReal) return 0;
  // A real is cut toward zero (1.9 becomes 1). NaN counts as no expiry; +infinity and values at or
  // past the limit become MAX_JAR_EXPIRY; any negative real or -infinity becomes -1.
  seconds = std::trunc(it->as_real());
  if (std::isnan(seconds)) return 0;
  if (std::isinf(seconds)) return seconds > 0 ? MAX_JAR_EXPIRY : -1;
  if (seconds >= static_cast<double>(MAX_JAR_EXPIRY)) return MAX_JAR_EXPIRY;
  if (seconds <= 0) return seconds < 0 ? -1 : 0;
  return static_cast<std::int64_t>(seconds);
}

std::optional<JarCookie> jar_cookie_from_record(const pcookies::SessionCookie& record, std::int64_t now,
                                                std::string* why) {
  JarCookie cookie;
  auto name = text_field(record, CookieKey::kName, "", why);
  auto value = text_field(record, CookieKey::kValue, "", why);
  auto domain = text_field(record, CookieKey::kDomain, "", why);
  auto path = text_field(record, CookieKey::kPath, "/", why);
  // Each failing text_field writes `why`, so when several fail it holds the reason of the last of
  // name, value, domain, path.
  if (!name || !value || !domain || !path) return std::nullopt;
  if (name->empty()) {
    if (why) *why = "no name";
    return std::nullopt;
  }
  if (has_control_characters(*name) || has_control_characters(*value) || has_control_characters(*path)) {
    if (why) *why = "control characters in name, value or path";
    return std::nullopt;
  }
  if (!is_host_name(*domain)) {
    if (why) *why = "domain is not a host name";
    return std::nullopt;
  }
  // Turning an empty path into "/" first also keeps front() from being called on an empty string.
  if (path->empty()) *path = "/";
  if (path->front() != '/') {
    if (why) *why = "path does not start with /";
    return std::nullopt;
  }
  cookie.name = std::move(*name);
  cookie.value = std::move(*value);
  cookie.domain = std::move(*domain);
  cookie.path = std::move(*path);
  // A leading dot makes no difference: every stored cookie also goes to the subdomains of its domain.
  cookie.include_subdomains = true;
  if (const auto* it = record.get(CookieKey::kSecure)) cookie.secure = !it->is_empty_or_false();
  if (const auto* it = record.get(CookieKey::kHttpOnly)) cookie.http_only = !it->is_empty_or_false();
  cookie.expiry = jar_expiry_of(record);
  // Expiry 0 marks a session cookie, which never counts as expired; any other expiry at or before
  // now drops the record.
  if (cookie.expiry != 0 && cookie.expiry <= now) {
    if (why) *why = "expired";
    return std::nullopt;
  }
  if (cookie.expiry < 0) cookie.expiry = 0;
  return cookie;
}

bool has_control_characters(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

namespace {

// An address has no parent domain a cookie could be shared with.
bool is_address(std::string_view host) {
  // A colon marks an IPv6 address; a host of digits and dots only, an empty one included, counts
  // as IPv4.
  return host.find(':') != std::string_view::npos ||
         std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

bool domain_matches(const JarCookie& cookie, std::string_view host) {
  std::string_view domain = cookie.domain;
  if (domain.empty()) return true;
  if (domain.front() == '.') domain.remove_prefix(1);
  if (helpers::ascii_iequals(domain, host)) return true;
  if (!cookie.include_subdomains || is_address(host) || host.size() <= domain.size()) return false;
  return host[host.size() - domain.size() - 1] == '.' && helpers::ascii_iequals(host.substr(host.size() - domain.size()), domain);
}

bool path_matches(std::string_view cookie_path, std::string_view request_path) {
  if (!request_path.starts_with(cookie_path)) return false;
  // Cookie path "/api" matches "/api" and "/api/v2" but not "/apix"; a path ending in '/', such as
  // "/api/", matches any request path it prefixes.
  return request_path.size() == cookie_path.size() || cookie_path.ends_with('/') || request_path[cookie_path.size()] == '/';
}

}  // namespace

bool cookie_matches(const JarCookie& cookie, std::string_view host, std::string_view path) {
  return domain_matches(cookie, host) && path_matches(cookie.path, path);
}

}  // namespace kiosdeck::crawler
