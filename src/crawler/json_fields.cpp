/*
 * Reads values out of marketplace JSON answers and turns them into the numbers, cells and URL text
 * the checks need. A body that does not parse becomes BodyNotJson. A wrong kind or out-of-range
 * value becomes FieldError, or MissingKey for an absent key, with quoted outside text cut by
 * clipped. integer_value picks whole_number for texts and truncated_number for JSON numbers.
 */
#include "crawler/json_fields.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>
#include <re2/re2.h>

namespace kiosdeck::crawler {

Json parse_json_body(const httpclient::Response& response) {
  try {
    return Json::parse(response.body);
  } catch (const Json::parse_error& e) {
    throw BodyNotJson(clipped(e.what()));
  }
}

// Takes one dot-separated key per step: "data.balance" looks up "data", then "balance" inside it.
// The result points into `value` and lives only as long as it.
const Json& field(const Json& value, std::string_view dotted_path) {
  const Json* current = &value;
  while (true) {
    const size_t dot = dotted_path.find('.');
    const std::string key(dotted_path.substr(0, dot));
    if (!current->is_object()) throw FieldError(fmt::format("'{}' is read from a {} value", key, current->type_name()));
    const auto it = current->find(key);
    if (it == current->end()) throw MissingKey(key);
    current = &*it;
    if (dot == std::string_view::npos) return *current;
    dotted_path.remove_prefix(dot + 1);
  }
}

std::int64_t truncated_number(const Json& value) {
  double number = 0;
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) throw FieldError("number out of range");
    return static_cast<std::int64_t>(value.get<std::uint64_t>());
  }
  if (value.is_number_float()) {
    number = value.get<double>();
  } else if (value.is_string()) {
    // Allows white space around an optional sign, digits with an optional point (or a leading
    // point) and an optional exponent: " 12.9 " and "1e3" match, "1.2.3" does not.
    static const re2::RE2 decimal(R"(\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)\s*)");
    std::string digits;
    if (!re2::RE2::FullMatch(value.get_ref<const std::string&>(), decimal, &digits))
      throw FieldError(fmt::format("not a decimal number: {}", value.dump()));
    // The pattern requires a digit, so `digits` is never empty; from_chars rejects a leading '+',
    // so it is skipped.
    const char* first = digits.data() + (digits.front() == '+' ? 1 : 0);
    const auto [end, ec] = std::from_chars(first, digits.data() + digits.size(), number);
    if (ec != std::errc() || end != digits.data() + digits.size())
      throw FieldError(fmt::format("not a decimal number: {}", value.dump()));
  } else {
    throw FieldError(fmt::format("a number was expected, got {}", value.type_name()));
  }
  // Truncation goes toward zero: 12.9 gives 12 and -3.7 gives -3.
  number = std::trunc(number);
  // 2^63 is the first double past the range.
  if (!std::isfinite(number) || number >= 9223372036854775808.0 || number < -9223372036854775808.0)
    throw FieldError(fmt::format("number out of range: {}", value.dump()));
  return static_cast<std::int64_t>(number);
}

std::string clipped(std::string_view text, size_t shown) {
  if (text.size() <= shown) return std::string(text);
  // Cut before a UTF-8 sequence rather than inside it.
  while (shown > 0 && (static_cast<unsigned char>(text[shown]) & 0xC0) == 0x80) --shown;
  // Example: "aéb" with é in bytes 1 and 2 and shown 2: byte 2 is a continuation byte, so the cut
  // moves to 1, giving "a...".
  return std::string(text.substr(0, shown)) + "...";
}

std::int64_t whole_number(std::string_view text) {
  constexpr std::string_view spaces = " \t\n\v\f\r";
  const auto first = text.find_first_not_of(spaces);
  const std::string_view trimmed =
      first == std::string_view::npos ? std::string_view() : text.substr(first, text.find_last_not_of(spaces) - first + 1);
  std::string_view digits = trimmed;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
    throw FieldError(fmt::format("not a whole decimal number: \"{}\"", clipped(text, 64)));
  // from_chars takes a minus sign but no plus sign.
  const std::string_view parsed = trimmed.front() == '+' ? digits : trimmed;
  std::int64_t number = 0;
  // "-9223372036854775808" parses; "9223372036854775808" makes from_chars report out of range.
  const auto [end, ec] = std::from_chars(parsed.data(), parsed.data() + parsed.size(), number);
  if (ec != std::errc() || end != parsed.data() + parsed.size())
    throw FieldError(fmt::format("number out of range: \"{}\"", clipped(text, 64)));
  return number;
}

std::int64_t integer_value(const Json& value) {
  // A text must be whole, so "12.5" fails while the JSON number 12.5 truncates to 12; booleans are
  // not numbers here.
  if (value.is_string()) return whole_number(value.get_ref<const std::string&>());
  if (value.is_number()) return truncated_number(value);
  throw FieldError(fmt::format("a whole number was expected, got {}", value.type_name()));
}

const Json& scalar_value(const Json& value) {
  if (value.is_string() || value.is_number() || value.is_boolean()) return value;
  throw FieldError(fmt::format("a text or a number was expected, got {}", value.type_name()));
}

helpers::Cell scalar_cell(const Json& value) {
  const Json& scalar = scalar_value(value);
  if (scalar.is_string()) return scalar.get<std::string>();
  if (scalar.is_boolean()) return scalar.get<bool>();
  if (scalar.is_number_float()) return scalar.get<double>();
  // Unsigned values that fit are read as int64; larger ones fail rather than wrap.
  if (scalar.is_number_unsigned() && scalar.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
    throw FieldError("a whole number beyond the 64-bit signed range");
  return scalar.get<std::int64_t>();
}

std::string plain_text(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
  if (value.is_null()) return "None";
  return value.dump();
}

std::string url_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '.' ||
        u == '_' || u == '~') {
      out += c;
    } else {
      // Uppercase hex per byte: "a b/ü" becomes "a%20b%2F%C3%BC", ü as its two UTF-8 bytes.
      out += fmt::format("%{:02X}", u);
    }
  }
  return out;
}

bool is_empty_value(const Json& value) {
  if (value.is_null()) return true;
  if (value.is_boolean()) return !value.get<bool>();
  if (value.is_number_integer()) return value.get<std::int64_t>() == 0;
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() == 0;
  // -0.0 compares equal to 0.0 and so counts as empty too.
  if (value.is_number_float()) return value.get<double>() == 0.0;
  if (value.is_string()) return value.get_ref<const std::string&>().empty();
  return value.empty();  // array or object
}

}  // namespace kiosdeck::crawler
