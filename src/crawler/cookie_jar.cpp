/*
 * Holds one session's cookies in a vector: receive parses a Set-Cookie header at the current time
 * and hands the cookie to add, which replaces an equal one in place or appends it; cookie_header
 * filters the vector for each request and joins what is left.
 */
#include "crawler/cookie_jar.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "crawler/set_cookie.h"
#include "helpers/ascii.h"

namespace kiosdeck::crawler {
namespace {

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// ".shop.test" and "SHOP.test" compare equal.
std::string_view bare(std::string_view domain) { return domain.starts_with('.') ? domain.substr(1) : domain; }

bool same_domain(std::string_view a, std::string_view b) {
  a = bare(a);
  b = bare(b);
  return helpers::ascii_iequals(a, b);
}

}  // namespace

void CookieJar::add(JarCookie cookie) {
  const auto same = std::find_if(cookies_.begin(), cookies_.end(), [&](const JarCookie& c) {
    return c.name == cookie.name && c.path == cookie.path && same_domain(c.domain, cookie.domain);
  });
  if (same != cookies_.end()) {
    *same = std::move(cookie);
    return;
  }
  cookies_.push_back(std::move(cookie));
}

std::string CookieJar::cookie_header(const httpclient::RequestTarget& target) const {
  const auto now = unix_now();
  const bool secure_channel = target.scheme == "https";
  // Asked before every request of a check: the matches are kept in a buffer the jar reuses, and the
  // ordering by path length is skipped when every match has the same path length (the usual "/").
  std::vector<const JarCookie*>& sent = matches_;
  sent.clear();
  std::size_t bytes = 0;
  bool one_path_length = true;
  for (const auto& c : cookies_) {
    // An expiry of 0 marks a session cookie, never dropped here; one equal to now already counts
    // as expired.
    if (c.expiry != 0 && c.expiry <= now) continue;
    if (c.secure && !secure_channel) continue;
    if (!cookie_matches(c, target.host, target.path)) continue;
    if (!sent.empty() && c.path.size() != sent.front()->path.size()) one_path_length = false;
    sent.push_back(&c);
    // Three bytes per pair cover "=" and "; ", so the reserve is never short: "a=1" and "bb=22"
    // reserve 12 for a 10-byte header.
    bytes += c.name.size() + c.value.size() + 3;
  }
  if (!one_path_length) {
    // Stable, so equal path lengths keep the jar's order.
    std::stable_sort(sent.begin(), sent.end(),
                     [](const JarCookie* a, const JarCookie* b) { return a->path.size() > b->path.size(); });
  }
  std::string header;
  header.reserve(bytes);
  for (const auto* c : sent) {
    if (!header.empty()) header += "; ";
    header += c->name;
    header += '=';
    header += c->value;
  }
  // Emptied so the buffer keeps no pointers into cookies_ that a later add could leave dangling.
  sent.clear();
  return header;
}

void CookieJar::receive(const httpclient::RequestTarget& target, std::string_view set_cookie) {
  if (auto cookie = parse_set_cookie(set_cookie, target, unix_now())) add(std::move(*cookie));
}

}  // namespace kiosdeck::crawler
