#include "crawler/bukalapak_page.h"

#include <algorithm>

#include <fmt/format.h>
#include <re2/re2.h>

#include "encryption/base64.h"

namespace kiosdeck::crawler {
namespace {

// A page pattern that is a literal, one greedy capture "(.*)" and another literal. Every match starts
// with the first literal and lies within one line, so RE2 only looks at lines that hold the literal,
// from the literal on: a page of megabytes costs one fast literal search. Asking RE2 for the whole
// match only keeps it on its DFA (no submatch engine over a long line); the capture is then the match
// without the two literals.
class LiteralFramedPattern {
 public:
  LiteralFramedPattern(std::string_view pattern, std::string_view before, std::string_view after)
      : re_(re2::StringPiece(pattern.data(), pattern.size()), options()), before_(before), after_(after) {}

  std::optional<std::string_view> first_capture(std::string_view page) const {
    if (!re_.ok()) throw std::logic_error("page pattern does not compile");
    for (size_t at = page.find(before_); at != std::string_view::npos; at = page.find(before_, at)) {
      const size_t line_end = std::min(page.find('\n', at), page.size());
      const std::string_view rest_of_line = page.substr(at, line_end - at);
      re2::StringPiece match;
      if (re_.Match(re2::StringPiece(rest_of_line.data(), rest_of_line.size()), 0, rest_of_line.size(),
                    re2::RE2::ANCHOR_START, &match, 1))
        return capture_of(std::string_view(match.data(), match.size()));
      // No match from here means none later on this line either: a later start would need a closing
      // literal after it, which would close a match from here as well.
      at = line_end;
    }
    return std::nullopt;
  }

 private:
  std::string_view capture_of(std::string_view whole) const {
    if (!whole.starts_with(before_) || !whole.ends_with(after_) || whole.size() < before_.size() + after_.size())
      throw std::logic_error("page pattern and its literals disagree");
    return whole.substr(before_.size(), whole.size() - before_.size() - after_.size());
  }

  static re2::RE2::Options options() {
    re2::RE2::Options o;
    // Pages are bytes: Latin-1 lets "." take any byte but the line feed, so text that is not valid
    // UTF-8 neither hides a match nor ends a capture early.
    o.set_encoding(re2::RE2::Options::EncodingLatin1);
    o.set_log_errors(false);
    return o;
  }

  re2::RE2 re_;
  std::string_view before_;
  std::string_view after_;
};

const LiteralFramedPattern& user_pattern() {
  static const LiteralFramedPattern pattern(BUKALAPAK_USER_PATTERN, "var USER=JSON.parse(atob('", "'))");
  return pattern;
}

const LiteralFramedPattern& token_pattern() {
  static const LiteralFramedPattern pattern(BUKALAPAK_TOKEN_PATTERN, R"({"access_token":")", R"(","created_at":)");
  return pattern;
}

}  // namespace

std::optional<std::string_view> find_user_capture(std::string_view page) { return user_pattern().first_capture(page); }

Json find_user_object(std::string_view page) {
  const auto capture = find_user_capture(page);
  if (!capture) throw BukalapakPageError("the page holds no USER object");
  const auto bytes = encryption::base64_decode(*capture);
  if (!bytes) throw BukalapakPageError(fmt::format("the USER object ({} characters) is not Base64 text", capture->size()));
  Json user;
  try {
    // nlohmann refuses text that is not valid UTF-8.
    user = Json::parse(*bytes);
  } catch (const Json::parse_error& e) {
    throw BukalapakPageError(fmt::format("the USER object is not JSON text: {}", clipped(e.what())));
  }
  if (!user.is_object()) throw BukalapakPageError(fmt::format("the USER object is a JSON {}, not an object", user.type_name()));
  for (const char* key : {"name", "id"})
    if (!user.contains(key)) throw MissingKey(key);
  // The name becomes the store name; a null one means no store and is judged by the caller.
  if (const Json& name = user["name"]; !name.is_null()) (void)scalar_value(name);
  return user;
}

std::string find_access_token(std::string_view page) {
  const auto capture = token_pattern().first_capture(page);
  return capture ? std::string(*capture) : std::string();
}

}  // namespace kiosdeck::crawler
