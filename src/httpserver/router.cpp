/*
 * Compiles the route patterns once with RE2 and matches a request path against them in table
 * order. It returns the first full match, with its capture groups percent-decoded.
 */
#include "httpserver/router.h"

#include <stdexcept>

#include <re2/re2.h>

#include "httpserver/url.h"

namespace kiosdeck::httpserver {

Router::Router(const std::vector<std::string>& patterns) {
  RE2::Options options;
  // Paths are bytes: Latin-1 lets '.' take any byte, also a stray one above 0x7F.
  options.set_encoding(RE2::Options::EncodingLatin1);
  options.set_log_errors(false);
  for (const auto& pattern : patterns) {
    auto compiled = std::make_unique<re2::RE2>(pattern, options);
    if (!compiled->ok()) {
      // A bad pattern makes construction throw with the pattern and RE2's message, so the router
      // cannot exist with a route silently missing.
      throw std::invalid_argument("route pattern " + pattern + ": " + compiled->error());
    }
    patterns_.push_back(std::move(compiled));
  }
}

Router::~Router() = default;
Router::Router(Router&&) noexcept = default;
Router& Router::operator=(Router&&) noexcept = default;

std::optional<Router::Match> Router::match(std::string_view path) const {
  const re2::StringPiece text(path.data(), path.size());
  for (std::size_t index = 0; index < patterns_.size(); ++index) {
    const auto& pattern = *patterns_[index];
    const int groups = pattern.NumberOfCapturingGroups();
    // Slot 0 receives the whole match, so the array holds groups + 1 pieces; a pattern with two
    // groups needs three.
    std::vector<re2::StringPiece> found(static_cast<std::size_t>(groups) + 1);
    if (!pattern.Match(text, 0, text.size(), RE2::ANCHOR_BOTH, found.data(), groups + 1)) continue;
    Match match;
    match.index = index;
    for (int g = 1; g <= groups; ++g) {
      const auto& piece = found[static_cast<std::size_t>(g)];
      // A group that took no part in the match has a null data pointer and becomes "", the same as
      // a group that matched an empty string.
      std::string decoded =
          piece.data() == nullptr ? std::string() : url_unescape(std::string_view(piece.data(), piece.size()));
      // Decoding can produce arbitrary bytes, so UTF-8 is checked after decoding, and only a flag
      // is set for the caller to act on.
      if (!is_valid_utf8(decoded)) match.args_valid_utf8 = false;
      match.args.push_back(std::move(decoded));
    }
    return match;
  }
  return std::nullopt;
}

}  // namespace kiosdeck::httpserver
