/*
 * Folds the HTTP jar's cookies into a stored session cookie list: a jar cookie that finds a record
 * with its name, domain as is_exact_domain_cookie judges, updates that record's value and expiry;
 * otherwise it becomes a new record unless already expired. The result is the stored records, also
 * updated in place, followed by the new ones.
 */
#include "crawler/cookie_merge.h"

#include <algorithm>

namespace kiosdeck::crawler {
namespace {

using pcookies::CookieKey;

bool has_name(const pcookies::SessionCookie& record, std::string_view name) {
  const auto* v = record.get(CookieKey::kName);
  return v != nullptr && v->is_text() && v->as_text() == name;
}

// Stored records are searched before those appended in this merge, so a name the jar holds twice
// updates the record made for the first instead of adding another.
pcookies::SessionCookie* find_by_name(pcookies::CookieList& stored, pcookies::CookieList& appended,
                                      const JarCookie& cookie) {
  for (auto* list : {&stored, &appended})
    for (auto& record : *list) {
      if (!has_name(record, cookie.name)) continue;
      if (is_exact_domain_cookie(record.domain(), cookie.domain)) return &record;
    }
  return nullptr;
}

// The expiry key is left out for a session cookie (expiry 0).
pcookies::SessionCookie new_record(const JarCookie& cookie) {
  pcookies::SessionCookie record;
  record.set_text(CookieKey::kDomain, cookie.domain);
  if (cookie.expiry != 0) record.set_integer(CookieKey::kExpiry, cookie.expiry);
  record.set_bool(CookieKey::kHttpOnly, cookie.http_only);
  record.set_text(CookieKey::kName, cookie.name);
  record.set_text(CookieKey::kPath, cookie.path);
  record.set_bool(CookieKey::kSecure, cookie.secure);
  record.set_text(CookieKey::kValue, cookie.value);
  return record;
}

}  // namespace

bool is_exact_domain_cookie(std::string_view, std::string_view) { return true; }

pcookies::CookieList merge_jar_cookies(pcookies::CookieList& stored, const std::vector<JarCookie>& jar,
                                       const prettylog::Logger& logger, std::int64_t now) {
  logger.debug("Merge current chrome cookies with requests cookies");
  pcookies::CookieList appended;
  for (const auto& cookie : jar) {
    // A jar cookie with an empty name or value reaches the stored list neither as an update nor as
    // a new record.
    if (cookie.name.empty() || cookie.value.empty()) continue;
    logger.debug("---------------");
    logger.debug("Cookie: {}", cookie.name);
    if (auto* record = find_by_name(stored, appended, cookie)) {
      logger.debug("Ketemu yang sudah ada, tinggal replace: value, expires");
      record->set_text(CookieKey::kValue, cookie.value);
      // The jar keeps whole seconds: a stored expiry that the jar merely rounded stays as stored.
      if (cookie.expiry != 0 && jar_expiry_of(*record) != cookie.expiry) record->set_integer(CookieKey::kExpiry, cookie.expiry);
      continue;
    }
    logger.debug("Tidak ada yang sesuai, create new");
    // Only new records are checked for expiry; a matched record takes the jar's value even when
    // expired.
    if (cookie.expiry != 0 && cookie.expiry <= now) {
      logger.debug("- tibak e wes expired. skip ae bos");
      continue;
    }
    appended.push_back(new_record(cookie));
  }
  // A copy: the caller's stored list keeps the updates made through find_by_name as well.
  pcookies::CookieList merged = stored;
  merged.insert(merged.end(), std::make_move_iterator(appended.begin()), std::make_move_iterator(appended.end()));
  return merged;
}

pcookies::CookieList without_xsrf_tokens(pcookies::CookieList cookies) {
  // The name must match exactly, letter case included.
  std::erase_if(cookies, [](const pcookies::SessionCookie& record) { return has_name(record, "XSRF-TOKEN"); });
  return cookies;
}

}  // namespace kiosdeck::crawler
