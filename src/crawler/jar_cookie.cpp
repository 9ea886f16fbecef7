#include "crawler/jar_cookie.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <fmt/format.h>

#include "helpers/ascii.h"
#include "helpers/json_truth.h"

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

std::optional<std::string> text_field(const pcookies::CookieRecord& record, const char* key, std::string fallback,
                                      std::string* why) {
  const auto it = record.find(key);
  if (it == record.end() || it->is_null()) return fallback;
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer() || it->is_number_unsigned()) return it->dump();
  if (why) *why = fmt::format("field {} is not a text", key);
  return std::nullopt;
}

}  // namespace

std::int64_t jar_expiry_of(const pcookies::CookieRecord& record) {
  const auto it = record.find("expiry");
  if (it == record.end()) return 0;
  double seconds = 0;
  if (it->is_number_integer()) {
    const auto v = it->get<std::int64_t>();
    return v <= 0 ? v : std::min(v, MAX_JAR_EXPIRY);
  }
  if (it->is_number_unsigned()) return MAX_JAR_EXPIRY;
  if (!it->is_number_float()) return 0;
  seconds = std::trunc(it->get<double>());
  if (std::isnan(seconds)) return 0;
  if (std::isinf(seconds)) return seconds > 0 ? MAX_JAR_EXPIRY : -1;
  if (seconds >= static_cast<double>(MAX_JAR_EXPIRY)) return MAX_JAR_EXPIRY;
  if (seconds <= 0) return seconds < 0 ? -1 : 0;
  return static_cast<std::int64_t>(seconds);
}

std::optional<JarCookie> jar_cookie_from_record(const pcookies::CookieRecord& record, std::int64_t now,
                                                std::string* why) {
  if (!record.is_object()) {
    if (why) *why = "not a cookie record";
    return std::nullopt;
  }
  JarCookie cookie;
  auto name = text_field(record, "name", "", why);
  auto value = text_field(record, "value", "", why);
  auto domain = text_field(record, "domain", "", why);
  auto path = text_field(record, "path", "/", why);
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
  if (const auto it = record.find("secure"); it != record.end()) cookie.secure = !helpers::json_is_empty_or_false(*it);
  if (const auto it = record.find("httpOnly"); it != record.end()) cookie.http_only = !helpers::json_is_empty_or_false(*it);
  cookie.expiry = jar_expiry_of(record);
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
  return request_path.size() == cookie_path.size() || cookie_path.ends_with('/') || request_path[cookie_path.size()] == '/';
}

}  // namespace

bool cookie_matches(const JarCookie& cookie, std::string_view host, std::string_view path) {
  return domain_matches(cookie, host) && path_matches(cookie.path, path);
}

}  // namespace kiosdeck::crawler
