#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "crawler/jar_cookie.h"
#include "httpclient/cookie_store.h"

namespace kiosdeck::crawler {

// One Set-Cookie header value received from `from`, as a browser stores it: without a Domain attribute
// the cookie belongs to that host alone; with one it must cover that host and becomes "." + domain;
// Max-Age wins over Expires; a Path not starting with "/" takes the request's directory. An expired
// cookie is kept with an expiry in the past (it replaces a live one and is then never sent).
// nullopt for a header a browser ignores: no "=" or an empty name, control characters, a Domain the
// host is not part of, or a Secure cookie set over plain HTTP.
std::optional<JarCookie> parse_set_cookie(std::string_view header, const httpclient::RequestTarget& from,
                                          std::int64_t now);

}  // namespace kiosdeck::crawler
