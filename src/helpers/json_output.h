#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace kiosdeck::helpers {

// The one JSON form of the web API and the live channel, so every page sees the same bytes:
// - ", " after each comma and ": " after each colon, no other white space;
// - pure ASCII: every character outside ASCII (and every control character) as a \uXXXX
//   escape with lower-case digits, characters beyond U+FFFF as their surrogate pair;
// - object keys in insertion order (ordered_json), numbers as nlohmann writes them, so a
//   double 7.0 stays "7.0" and integers are plain decimals;
// - NaN and the infinities become null (they have no JSON form);
// - bytes that are not valid UTF-8 are written as U+FFFD instead of failing the answer.
std::string json_dumps(const nlohmann::ordered_json& value);

// Appends the same text to `out`.
void json_dump_to(const nlohmann::ordered_json& value, std::string& out);

// One JSON string literal (quotes included) in the form above.
void json_quote_to(std::string_view text, std::string& out);

}  // namespace kiosdeck::helpers
