#include "crawler/cookie_merge.h"

#include <algorithm>

namespace kiosdeck::crawler {
namespace {

bool has_name(const pcookies::CookieRecord& record, const std::string& name) {
  if (!record.is_object()) return false;
  const auto it = record.find("name");
  return it != record.end() && it->is_string() && it->get_ref<const std::string&>() == name;
}

pcookies::CookieRecord* find_by_name(pcookies::CookieList& stored, pcookies::CookieList& appended,
                                     const JarCookie& cookie) {
  for (auto* list : {&stored, &appended})
    for (auto& record : *list) {
      if (!has_name(record, cookie.name)) continue;
      const auto domain = record.find("domain");
      const std::string_view stored_domain =
          domain != record.end() && domain->is_string() ? std::string_view(domain->get_ref<const std::string&>()) : "";
      if (is_exact_domain_cookie(stored_domain, cookie.domain)) return &record;
    }
  return nullptr;
}

pcookies::CookieRecord new_record(const JarCookie& cookie) {
  pcookies::CookieRecord record = pcookies::CookieRecord::object();
  record["domain"] = cookie.domain;
  if (cookie.expiry != 0) record["expiry"] = cookie.expiry;
  record["httpOnly"] = cookie.http_only;
  record["name"] = cookie.name;
  record["path"] = cookie.path;
  record["secure"] = cookie.secure;
  record["value"] = cookie.value;
  return record;
}

}  // namespace

bool is_exact_domain_cookie(std::string_view, std::string_view) { return true; }

pcookies::CookieList merge_jar_cookies(pcookies::CookieList& stored, const std::vector<JarCookie>& jar,
                                       const prettylog::Logger& logger, std::int64_t now) {
  logger.debug("Merge current chrome cookies with requests cookies");
  pcookies::CookieList appended;
  for (const auto& cookie : jar) {
    if (cookie.name.empty() || cookie.value.empty()) continue;
    logger.debug("---------------");
    logger.debug("Cookie: {}", cookie.name);
    if (auto* record = find_by_name(stored, appended, cookie)) {
      logger.debug("Ketemu yang sudah ada, tinggal replace: value, expires");
      (*record)["value"] = cookie.value;
      // The jar keeps whole seconds: a stored expiry that the jar merely rounded stays as stored.
      if (cookie.expiry != 0 && jar_expiry_of(*record) != cookie.expiry) (*record)["expiry"] = cookie.expiry;
      continue;
    }
    logger.debug("Tidak ada yang sesuai, create new");
    if (cookie.expiry != 0 && cookie.expiry <= now) {
      logger.debug("- tibak e wes expired. skip ae bos");
      continue;
    }
    appended.push_back(new_record(cookie));
  }
  pcookies::CookieList merged = stored;
  merged.insert(merged.end(), std::make_move_iterator(appended.begin()), std::make_move_iterator(appended.end()));
  return merged;
}

pcookies::CookieList without_xsrf_tokens(pcookies::CookieList cookies) {
  std::erase_if(cookies, [](const pcookies::CookieRecord& record) { return has_name(record, "XSRF-TOKEN"); });
  return cookies;
}

}  // namespace kiosdeck::crawler
