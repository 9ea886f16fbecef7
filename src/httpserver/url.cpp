/*
 * Percent-decodes text, splits a request target into path and query, and turns a query string into
 * decoded name/value pairs using url_unescape with plus-as-space.
 */
#include "httpserver/url.h"

#include "helpers/hex_digit.h"

namespace kiosdeck::httpserver {

std::string url_unescape(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Both hex digits must exist: for "a%2" the '%' has only one character after it, so "%2" is
    // copied as it is.
    if (c == '%' && i + 2 < text.size()) {
      const int hi = helpers::hex_digit_value(text[i + 1]);
      const int lo = helpers::hex_digit_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += (plus_is_space && c == '+') ? ' ' : c;
  }
  return out;
}

SplitTarget split_target(std::string_view target) {
  const auto mark = target.find('?');
  if (mark == std::string_view::npos) return {target, {}};
  return {target.substr(0, mark), target.substr(mark + 1)};
}

std::vector<std::pair<std::string, std::string>> parse_query(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view part = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    // Empty parts, as in "a=1&&b=2" or after a trailing '&', are skipped.
    if (part.empty()) continue;
    const auto eq = part.find('=');
    // A name without '=' gets an empty value, so "flag" and "flag=" give the same pair.
    if (eq == std::string_view::npos) {
      pairs.emplace_back(url_unescape(part, true), std::string());
    } else {
      pairs.emplace_back(url_unescape(part.substr(0, eq), true), url_unescape(part.substr(eq + 1), true));
    }
  }
  return pairs;
}

}  // namespace kiosdeck::httpserver
