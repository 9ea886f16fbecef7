#include "crawler/jar_cookie.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

namespace kiosdeck::crawler {
namespace {

constexpr std::string_view HTTP_ONLY_PREFIX = "#HttpOnly_";

// Tabs and line ends would break the jar's line format, and line ends in a cookie would end the
// request's header early.
bool has_control_characters(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

// A host name or an address; anything else (spaces, '#', "Set-Cookie:") would make libcurl read the
// line as something other than a cookie.
bool is_host_name(std::string_view domain) {
  return std::all_of(domain.begin(), domain.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
  });
}

bool truthy(const pcookies::CookieRecord& value) {
  if (value.is_null()) return false;
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_integer() || value.is_number_unsigned()) return value.get<std::int64_t>() != 0;
  if (value.is_number_float()) return value.get<double>() != 0.0;
  if (value.is_string()) return !value.get_ref<const std::string&>().empty();
  return !value.empty();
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

std::vector<std::string_view> split_tabs(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (true) {
    const size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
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
  if (const auto it = record.find("secure"); it != record.end()) cookie.secure = truthy(*it);
  if (const auto it = record.find("httpOnly"); it != record.end()) cookie.http_only = truthy(*it);
  cookie.expiry = jar_expiry_of(record);
  if (cookie.expiry != 0 && cookie.expiry <= now) {
    if (why) *why = "expired";
    return std::nullopt;
  }
  if (cookie.expiry < 0) cookie.expiry = 0;
  return cookie;
}

std::string to_cookie_list_line(const JarCookie& cookie) {
  return fmt::format("{}{}\t{}\t{}\t{}\t{}\t{}\t{}", cookie.http_only ? HTTP_ONLY_PREFIX : "", cookie.domain,
                     cookie.include_subdomains ? "TRUE" : "FALSE", cookie.path, cookie.secure ? "TRUE" : "FALSE",
                     cookie.expiry, cookie.name, cookie.value);
}

std::optional<JarCookie> parse_cookie_list_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  JarCookie cookie;
  if (line.starts_with(HTTP_ONLY_PREFIX)) {
    cookie.http_only = true;
    line.remove_prefix(HTTP_ONLY_PREFIX.size());
  }
  const auto fields = split_tabs(line);
  if (fields.size() < 7) return std::nullopt;
  cookie.domain = std::string(fields[0]);
  cookie.include_subdomains = fields[1] == "TRUE";
  cookie.path = std::string(fields[2]);
  cookie.secure = fields[3] == "TRUE";
  const auto expiry = fields[4];
  std::int64_t seconds = 0;
  if (expiry.empty()) return std::nullopt;
  for (const char c : expiry) {
    if (c < '0' || c > '9') return std::nullopt;
    if (seconds <= MAX_JAR_EXPIRY) seconds = seconds * 10 + (c - '0');
  }
  cookie.expiry = std::min(seconds, MAX_JAR_EXPIRY);
  cookie.name = std::string(fields[5]);
  // A value may itself hold tabs when a server set it so; the rest of the line is the value.
  cookie.value = std::string(line.substr(static_cast<size_t>(fields[6].data() - line.data())));
  return cookie;
}

}  // namespace kiosdeck::crawler
