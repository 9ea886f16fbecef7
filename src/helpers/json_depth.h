#pragma once
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kiosdeck::helpers {

// The deepest nesting of arrays and objects a JSON text from outside may have. Copying, writing and
// comparing JSON values recurse once per level, so a body nested a hundred thousand deep would
// overflow the stack long after the parse (which itself does not recurse) had accepted it.
inline constexpr int JSON_MAX_DEPTH = 64;

// A JSON text nested deeper than the limit.
class JsonTooDeep : public std::invalid_argument {
 public:
  explicit JsonTooDeep(int max_depth)
      : std::invalid_argument("JSON nested deeper than " + std::to_string(max_depth) + " levels") {}
};

// Parses `text`, dropping whatever lies deeper than `max_depth` while it reads, and throws JsonTooDeep
// when anything did; a text that does not parse throws Json::parse_error as Json::parse does.
template <class Json>
Json parse_json_limited(std::string_view text, int max_depth = JSON_MAX_DEPTH) {
  bool too_deep = false;
  const typename Json::parser_callback_t guard = [&too_deep, max_depth](int depth, typename Json::parse_event_t, Json&) {
    if (depth > max_depth) too_deep = true;
    return !too_deep;
  };
  Json value = Json::parse(text.begin(), text.end(), guard);
  if (too_deep) throw JsonTooDeep(max_depth);
  return value;
}

// Whether `value` holds anything deeper than `max_depth`, counted as parse_json_limited counts (the
// value itself at 0, what it holds at 1, ...), so a value refused there is refused here. Walks without
// recursion, so any value can be asked.
template <class Json>
bool nested_deeper_than(const Json& value, int max_depth) {
  std::vector<std::pair<const Json*, int>> pending{{&value, 0}};
  while (!pending.empty()) {
    const auto [item, depth] = pending.back();
    pending.pop_back();
    if (depth > max_depth) return true;
    if (!item->is_structured()) continue;
    for (const auto& child : *item) pending.emplace_back(&child, depth + 1);
  }
  return false;
}

}  // namespace kiosdeck::helpers
