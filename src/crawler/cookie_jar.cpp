#include "crawler/cookie_jar.h"

#include <memory>
#include <stdexcept>

#include <curl/curl.h>

namespace kiosdeck::crawler {
namespace {

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

CURL* handle_of(const httpclient::HttpSession& session) { return static_cast<CURL*>(session.native_handle()); }

}  // namespace

CookieJar::CookieJar(httpclient::HttpSession& session) : session_(&session) {}

void CookieJar::add(const JarCookie& cookie) {
  if (cookie.domain.empty()) {
    // libcurl files a cookie under its domain and finds none for a host when it has no domain, so
    // these travel in the session's fixed cookie text instead, which goes to every host.
    std::erase_if(anywhere_, [&](const JarCookie& c) { return c.name == cookie.name && c.path == cookie.path; });
    anywhere_.push_back(cookie);
    apply_anywhere_cookies();
    return;
  }
  const std::string line = to_cookie_list_line(cookie);
  if (curl_easy_setopt(handle_of(*session_), CURLOPT_COOKIELIST, line.c_str()) != CURLE_OK)
    throw std::runtime_error("the cookie jar refused a cookie");
}

void CookieJar::apply_anywhere_cookies() {
  std::string text;
  for (const auto& c : anywhere_) {
    if (!text.empty()) text += "; ";
    text += c.name + "=" + c.value;
  }
  curl_easy_setopt(handle_of(*session_), CURLOPT_COOKIE, text.empty() ? nullptr : text.c_str());
}

std::vector<JarCookie> CookieJar::cookies() const {
  std::vector<JarCookie> out = anywhere_;
  curl_slist* raw = nullptr;
  if (curl_easy_getinfo(handle_of(*session_), CURLINFO_COOKIELIST, &raw) != CURLE_OK) return out;
  const std::unique_ptr<curl_slist, SlistDeleter> list(raw);
  for (const curl_slist* item = list.get(); item; item = item->next) {
    if (!item->data) continue;
    if (auto cookie = parse_cookie_list_line(item->data)) out.push_back(std::move(*cookie));
  }
  return out;
}

}  // namespace kiosdeck::crawler
