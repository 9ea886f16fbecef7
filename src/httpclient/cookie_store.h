#pragma once
#include <string>
#include <string_view>

namespace kiosdeck::httpclient {

// Where one request goes, as the cookie rules look at it.
struct RequestTarget {
  std::string scheme;  // "http" or "https", lower case
  std::string host;    // lower case, without port or brackets
  std::string path;    // "/" when the URL has none; without the query
};

// A cookie jar the session asks before each request and tells of every Set-Cookie of each answer,
// redirects included. The session itself keeps no cookies.
class CookieStore {
 public:
  virtual ~CookieStore() = default;
  // The value of the request's Cookie header; empty when no cookie goes with it.
  virtual std::string cookie_header(const RequestTarget& target) const = 0;
  // One Set-Cookie header value received in the answer from `target`.
  virtual void receive(const RequestTarget& target, std::string_view set_cookie) = 0;
};

}  // namespace kiosdeck::httpclient
