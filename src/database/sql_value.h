#pragma once
#include <cstdint>
#include <string>
#include <variant>

#include "database/row.h"

namespace kiosdeck::database {

// A value in the form SQLite stores it. Rows that wait long (the pending profile updates) are kept
// in this form: cheaper to hold, bind and free than JSON maps.
using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

// Booleans become 1/0. Lists, maps, binary values and integers above the 64-bit signed range
// have no SQLite form: std::invalid_argument.
SqlValue to_sql_value(const Value& value);

}  // namespace kiosdeck::database
