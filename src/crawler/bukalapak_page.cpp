#include "crawler/bukalapak_page.h"

#include <cstring>

#include <string.h>

#include <fmt/format.h>

#include "encryption/base64.h"

#ifdef _WIN32
// Windows' C library has neither GNU search; the same searches through std::string_view.
namespace {
const void* memmem(const void* haystack, std::size_t length, const void* needle, std::size_t needle_length) {
  const std::string_view text(static_cast<const char*>(haystack), length);
  const auto at = text.find(std::string_view(static_cast<const char*>(needle), needle_length));
  return at == std::string_view::npos ? nullptr : text.data() + at;
}
const void* memrchr(const void* block, int byte, std::size_t length) {
  const std::string_view text(static_cast<const char*>(block), length);
  const auto at = text.rfind(static_cast<char>(byte));
  return at == std::string_view::npos ? nullptr : text.data() + at;
}
}  // namespace
#endif

namespace kiosdeck::crawler {
namespace {

// A page pattern that is a literal, one greedy capture "(.*)" and another literal, where "." takes any
// byte but the line feed. Its first match starts at the first opening literal that has a closing literal
// after it on the same line, and, being greedy, ends at the last closing literal of that line. So the
// match is found with literal searches alone: memmem for the opening, memchr for the line's end and a
// backward search for the closing, each reading the page's bytes at most once, without a regular
// expression engine walking a megabytes-long line. The unit tests hold it to the pattern itself.
class LiteralFramedPattern {
 public:
  LiteralFramedPattern(std::string_view before, std::string_view after) : before_(before), after_(after) {}

  std::optional<std::string_view> first_capture(std::string_view page) const {
    const char* const begin = page.data();
    const char* const end = begin + page.size();
    for (const char* from = begin; from < end;) {
      const void* hit = ::memmem(from, static_cast<std::size_t>(end - from), before_.data(), before_.size());
      if (hit == nullptr) return std::nullopt;
      const char* body = static_cast<const char*>(hit) + before_.size();
      const void* line_feed = std::memchr(body, '\n', static_cast<std::size_t>(end - body));
      const char* line_end = line_feed ? static_cast<const char*>(line_feed) : end;
      if (const char* close = last_closing(body, line_end)) return std::string_view(body, static_cast<std::size_t>(close - body));
      // No closing literal after this opening means none after a later opening on this line either.
      from = line_end;
    }
    return std::nullopt;
  }

 private:
  // The start of the last closing literal lying wholly within [first, last), or nullptr.
  const char* last_closing(const char* first, const char* last) const {
    const char final_byte = after_.back();
    while (last - first >= static_cast<std::ptrdiff_t>(after_.size())) {
      const void* found = ::memrchr(first + after_.size() - 1, final_byte,
                                     static_cast<std::size_t>(last - (first + after_.size() - 1)));
      if (found == nullptr) return nullptr;
      const char* start = static_cast<const char*>(found) + 1 - after_.size();
      if (std::memcmp(start, after_.data(), after_.size()) == 0) return start;
      last = static_cast<const char*>(found);
    }
    return nullptr;
  }

  std::string_view before_;
  std::string_view after_;
};

const LiteralFramedPattern& user_pattern() {
  static const LiteralFramedPattern pattern("var USER=JSON.parse(atob('", "'))");
  return pattern;
}

const LiteralFramedPattern& token_pattern() {
  static const LiteralFramedPattern pattern(R"({"access_token":")", R"(","created_at":)");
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
  if (const Json& name = user["name"]; !name.is_null()) (void)scalar_cell(name);
  return user;
}

std::string find_access_token(std::string_view page) {
  const auto capture = token_pattern().first_capture(page);
  return capture ? std::string(*capture) : std::string();
}

}  // namespace kiosdeck::crawler
