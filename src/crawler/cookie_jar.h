#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "crawler/jar_cookie.h"
#include "httpclient/cookie_store.h"

namespace kiosdeck::crawler {

// The cookie jar of one checker's HTTP session. It composes each request's Cookie header itself, so
// every cookie that matches the request goes with it, however large the session.
class CookieJar final : public httpclient::CookieStore {
 public:
  // A later cookie with the same name, domain (a leading dot and letter case aside) and path replaces
  // an earlier one in its place.
  void add(JarCookie cookie);

  // Every cookie the jar holds, in the order first added; expired ones included.
  const std::vector<JarCookie>& cookies() const { return cookies_; }

  // "name=value" pairs joined by "; ": the cookies whose domain and path match, unexpired, secure ones
  // only over HTTPS; longer paths first, then in the jar's order.
  std::string cookie_header(const httpclient::RequestTarget& target) const override;
  // Cookies a browser would refuse are ignored.
  void receive(const httpclient::RequestTarget& target, std::string_view set_cookie) override;

 private:
  std::vector<JarCookie> cookies_;
  // Scratch room of cookie_header, kept between calls so composing a header allocates only the header.
  // The jar belongs to one checker's thread, like its session.
  mutable std::vector<const JarCookie*> matches_;
};

}  // namespace kiosdeck::crawler
