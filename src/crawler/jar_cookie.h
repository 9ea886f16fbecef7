#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pcookies/session_cookie.h"

namespace kiosdeck::crawler {

// One cookie as the HTTP session's jar holds it.
struct JarCookie {
  std::string name;
  std::string value;
  std::string domain;  // as stored or as set ("." + domain for a domain cookie); empty: every host
  std::string path = "/";
  // False for a cookie set without a Domain attribute: it goes back to its own host only.
  bool include_subdomains = true;
  bool secure = false;
  bool http_only = false;
  std::int64_t expiry = 0;  // seconds since the epoch; 0: lives as long as the session
};

// Latest expiry the jar keeps (9999-12-31T23:59:59Z); later ones are held at this value.
inline constexpr std::int64_t MAX_JAR_EXPIRY = 253402300799;

// The jar's form of a stored record: missing fields take their defaults, unknown fields are dropped.
// nullopt (with the reason in `why`) for a record the jar cannot hold faithfully: an empty or non-text
// name, a field holding control characters, a domain that is not a host name, a path not starting with
// "/", or an expiry at or before `now` (the jar would never send it).
std::optional<JarCookie> jar_cookie_from_record(const pcookies::SessionCookie& record, std::int64_t now,
                                                std::string* why = nullptr);

// The expiry a record's `expiry` field becomes in the jar (0 when absent or not a number).
std::int64_t jar_expiry_of(const pcookies::SessionCookie& record);

// Whether the cookie goes with a request to `host` on `path` under the usual cookie rules (domain and
// its subdomains, a leading dot ignored; path prefix at a "/" boundary). Secure and expiry are not
// looked at here.
bool cookie_matches(const JarCookie& cookie, std::string_view host, std::string_view path);

// Tabs, line ends and other control characters: no cookie name, value or path may hold them, for
// they would end or reshape the request's Cookie header.
bool has_control_characters(std::string_view text);

}  // namespace kiosdeck::crawler
