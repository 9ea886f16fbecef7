#pragma once
#include <cstdint>

#include "database/row.h"

namespace kiosdeck::database {

// Zero, false, the empty text, null, or an empty list or map.
bool is_falsy(const Value& value);

// The whole number a typed setting stores: a falsy value gives 0, true 1, an integer itself, a
// real truncated toward zero, a text holding a whole decimal number (sign and surrounding blanks
// allowed) that number. Anything else (a text such as "yes" or "3.5", a non-empty list or map,
// a number outside the 64-bit range) throws std::invalid_argument.
std::int64_t to_setting_integer(const Value& value);

// A stored Value as the program reads it: a text holding JSON becomes the parsed value, any
// other text stays text, a number stays a number.
Value parse_stored_value(const Value& stored);

}  // namespace kiosdeck::database
