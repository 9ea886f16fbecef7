/*
 * Maps a JSON Value onto the SQLite storage variant; every case the switch does not return from
 * breaks out to the single std::invalid_argument after it.
 */
#include "database/sql_value.h"

#include <limits>
#include <stdexcept>

#include <fmt/format.h>

namespace kiosdeck::database {

SqlValue to_sql_value(const Value& value) {
  using Type = Value::value_t;
  switch (value.type()) {
    case Type::null: return nullptr;
    case Type::boolean: return std::int64_t{value.get<bool>() ? 1 : 0};
    case Type::number_integer: return value.get<std::int64_t>();
    case Type::number_unsigned:
      // An unsigned value such as 2^63 cannot fit a signed 64-bit column, so it takes the break to
      // the throw.
      if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) break;
      return static_cast<std::int64_t>(value.get<std::uint64_t>());
    case Type::number_float: return value.get<double>();
    case Type::string: return value.get<std::string>();
    default: break;
  }
  throw std::invalid_argument(fmt::format("{} has no database form", value.dump()));
}

}  // namespace kiosdeck::database
