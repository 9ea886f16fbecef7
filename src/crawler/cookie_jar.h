#pragma once
#include <string>
#include <vector>

#include "crawler/jar_cookie.h"
#include "httpclient/http_session.h"

namespace kiosdeck::crawler {

// The cookie jar of one HTTP session: libcurl's own cookie engine, plus the cookies stored without a
// domain, which the engine cannot hold and which go with every request of the session.
class CookieJar {
 public:
  // The session must have its cookie engine switched on and outlive the jar.
  explicit CookieJar(httpclient::HttpSession& session);

  // A later cookie with the same name, domain and path replaces an earlier one.
  void add(const JarCookie& cookie);

  // Every cookie the jar holds now: the domain-less ones first, then the engine's in its own order.
  std::vector<JarCookie> cookies() const;

 private:
  void apply_anywhere_cookies();

  httpclient::HttpSession* session_;
  std::vector<JarCookie> anywhere_;  // no domain; path "/"
};

}  // namespace kiosdeck::crawler
