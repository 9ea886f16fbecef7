#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "crawler/jar_cookie.h"
#include "pcookies/object_stream.h"
#include "prettylog/logger.h"

namespace kiosdeck::crawler {

// The merge's domain test: names alone decide, so every pair of domains matches.
bool is_exact_domain_cookie(std::string_view stored_domain, std::string_view jar_domain);

// Merges the jar's cookies into the stored records: a jar cookie updates the first record of its name
// (value, and expiry when it has one) or, when there is none and it has not expired by `now`, is appended
// as a new record. `stored` is updated in place; the result is `stored` followed by the appended records.
pcookies::CookieList merge_jar_cookies(pcookies::CookieList& stored, const std::vector<JarCookie>& jar,
                                       const prettylog::Logger& logger, std::int64_t now);

// The list without any record named exactly "XSRF-TOKEN", other records in their order.
pcookies::CookieList without_xsrf_tokens(pcookies::CookieList cookies);

}  // namespace kiosdeck::crawler
