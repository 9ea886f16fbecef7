/*
 * Converts setting values between the program and the Settings table: to_setting_integer turns an
 * accepted JSON value into a 64-bit whole number and refuses the rest through not_an_integer with
 * std::invalid_argument, while parse_stored_value turns stored text back into the JSON it holds. A
 * falsy value returns 0 before the type switch, so only truthy values reach the range checks and
 * the text parsing.
 */
#include "database/setting_values.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "helpers/json_truth.h"

namespace kiosdeck::database {
namespace {

[[noreturn]] void not_an_integer(const Value& value) {
  throw std::invalid_argument(fmt::format("cannot convert {} to a whole number", value.dump()));
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Blanks are trimmed, then one optional sign; an empty remainder or any non-digit throws, so " -12
// " gives -12 while "3.5", "1e3" and "-" are refused.
std::int64_t parse_whole_number(const Value& value) {
  std::string_view text = value.get_ref<const std::string&>();
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) not_an_integer(value);
  for (char c : text)
    if (c < '0' || c > '9') not_an_integer(value);
  // Parsed with its sign so that the lowest 64-bit value is accepted too.
  const std::string digits = (negative ? "-" : "") + std::string(text);
  std::int64_t number = 0;
  // Overflow is reported by from_chars as an error: "9223372036854775808" throws, while
  // "-9223372036854775808" is accepted.
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size()) not_an_integer(value);
  return number;
}

}  // namespace

bool is_falsy(const Value& value) { return helpers::json_is_empty_or_false(value); }

std::int64_t to_setting_integer(const Value& value) {
  if (is_falsy(value)) return 0;
  switch (value.type()) {
    case Value::value_t::boolean: return 1;
    case Value::value_t::number_integer: return value.get<std::int64_t>();
    case Value::value_t::number_unsigned:
      if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) not_an_integer(value);
      return static_cast<std::int64_t>(value.get<std::uint64_t>());
    case Value::value_t::number_float: {
      // Truncation is toward zero, so 2.9 gives 2 and -2.7 gives -2.
      const double truncated = std::trunc(value.get<double>());
      // 2^63 is exactly representable; anything at or beyond it (and NaN) does not fit.
      if (!(truncated >= -9223372036854775808.0 && truncated < 9223372036854775808.0)) not_an_integer(value);
      return static_cast<std::int64_t>(truncated);
    }
    case Value::value_t::string: return parse_whole_number(value);
    default: not_an_integer(value);
  }
}

Value parse_stored_value(const Value& stored) {
  if (!stored.is_string()) return stored;
  // Parsed without exceptions: text that is not valid JSON, such as "abc", comes back unchanged,
  // while "5" becomes the number 5 and "{\"a\":1}" a map.
  Value parsed = Value::parse(stored.get_ref<const std::string&>(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return stored;
  return parsed;
}

}  // namespace kiosdeck::database
