/*
 * Binds parameters to SQLite prepared statements and reads result rows back as Value maps. A
 * ParameterBinder records each parameter's label, named flag and key once per statement. Its bind
 * overloads reset the statement and fill it from a Value list, a Value map matched by name, or a
 * span of SqlValue. Count, name and type mismatches throw DatabaseError with SQLITE_MISUSE, while
 * failing SQLite calls go through throw_sqlite_error. read_row turns the current row into a map
 * from column name to Value according to each column's storage type.
 */
#include "database/binding.h"

#include <sqlite3.h>

#include <cstdint>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "database/error.h"

namespace kiosdeck::database {
namespace {

// SQLITE_MISUSE marks a caller's mistake, as distinct from a code SQLite itself returned.
[[noreturn]] void refuse(std::string message) { throw DatabaseError(SQLITE_MISUSE, std::move(message)); }

void check_bind(sqlite3_stmt* statement, int rc) {
  // Passes the statement's connection along with the code, so the error can be tied to that
  // connection.
  if (rc != SQLITE_OK) throw_sqlite_error(sqlite3_db_handle(statement), rc);
}

std::string parameter_label(sqlite3_stmt* statement, int index) {
  const char* name = sqlite3_bind_parameter_name(statement, index);
  // sqlite3_bind_parameter_name gives null for a nameless "?", so such a parameter is labelled by
  // its 1-based index, for example "2".
  return name != nullptr ? std::string(name) : fmt::format("{}", index);
}

void bind_value(sqlite3_stmt* statement, int index, const Value& value) {
  using Type = Value::value_t;
  switch (value.type()) {
    case Type::null:
      check_bind(statement, sqlite3_bind_null(statement, index));
      return;
    case Type::boolean:
      // SQLite has no boolean type, so true and false are stored as 1 and 0.
      check_bind(statement, sqlite3_bind_int64(statement, index, value.get<bool>() ? 1 : 0));
      return;
    case Type::number_integer:
      check_bind(statement, sqlite3_bind_int64(statement, index, value.get<std::int64_t>()));
      return;
    case Type::number_unsigned: {
      const auto number = value.get<std::uint64_t>();
      // Values above 9223372036854775807 are refused rather than cast, which would wrap them to
      // negative numbers.
      if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        refuse(fmt::format("Error binding parameter {}: integer {} is too large", parameter_label(statement, index), number));
      check_bind(statement, sqlite3_bind_int64(statement, index, static_cast<std::int64_t>(number)));
      return;
    }
    case Type::number_float:
      check_bind(statement, sqlite3_bind_double(statement, index, value.get<double>()));
      return;
    case Type::string: {
      const auto& text = value.get_ref<const std::string&>();
      // SQLITE_STATIC means SQLite keeps the pointer without copying, so the caller's string must
      // outlive the binding until it is rebound or the statement is finalized.
      check_bind(statement, sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8));
      return;
    }
    default:
      // Arrays, objects, binary and discarded values reach this branch and are refused.
      refuse(fmt::format("Error binding parameter {}: type '{}' is not supported", parameter_label(statement, index), value.type_name()));
  }
}

struct SqlValueBinder {
  sqlite3_stmt* statement;
  int index;
  // One overload per SqlValue alternative; std::visit picks it, and each uses the same
  // SQLITE_STATIC rule for text.
  void operator()(std::nullptr_t) const { check_bind(statement, sqlite3_bind_null(statement, index)); }
  void operator()(std::int64_t number) const { check_bind(statement, sqlite3_bind_int64(statement, index, number)); }
  void operator()(double number) const { check_bind(statement, sqlite3_bind_double(statement, index, number)); }
  void operator()(const std::string& text) const {
    check_bind(statement, sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8));
  }
};

}  // namespace

ParameterBinder::ParameterBinder(sqlite3_stmt* statement) {
  const int count = sqlite3_bind_parameter_count(statement);
  parameters_.reserve(static_cast<std::size_t>(count));
  for (int index = 1; index <= count; ++index) {
    const char* name = sqlite3_bind_parameter_name(statement, index);
    Parameter parameter;
    if (name != nullptr) {
      parameter.label = name;
      // Names such as ":id", "@id" or "$id" count as named, with key "id"; "?NNN" is positional.
      parameter.named = name[0] != '?';
      if (parameter.named) parameter.key = name + 1;
    }
    parameters_.push_back(std::move(parameter));
  }
}

void ParameterBinder::bind(sqlite3_stmt* statement, const Value& params) const {
  // Resetting first lets a statement that has already been stepped be bound again; it keeps the
  // old bindings, which only clear removes.
  sqlite3_reset(statement);
  const std::size_t count = parameters_.size();

  if (params.is_object()) {
    bind_named(statement, params);
    return;
  }
  if (params.is_array()) {
    // The count is checked before anything is bound, so a wrong-sized list leaves the previous
    // bindings intact.
    if (params.size() != count)
      refuse(fmt::format("Incorrect number of bindings supplied. The current statement uses {}, and there are {} supplied.", count, params.size()));
    for (std::size_t i = 0; i < count; ++i) bind_value(statement, static_cast<int>(i + 1), params[i]);
    return;
  }
  // Null stands for "no parameters" only when the statement has none.
  if (params.is_null() && count == 0) return;
  refuse("parameters must be given as a list or a map");
}

void ParameterBinder::bind(sqlite3_stmt* statement, std::span<const SqlValue> values) const {
  sqlite3_reset(statement);
  if (values.size() != parameters_.size())
    refuse(fmt::format("Incorrect number of bindings supplied. The current statement uses {}, and there are {} supplied.",
                       parameters_.size(), values.size()));
  // The span is also size-checked first, then bound with 1-based indexes.
  for (std::size_t i = 0; i < values.size(); ++i) std::visit(SqlValueBinder{statement, static_cast<int>(i + 1)}, values[i]);
}

void ParameterBinder::clear(sqlite3_stmt* statement) { sqlite3_clear_bindings(statement); }

void ParameterBinder::bind_named(sqlite3_stmt* statement, const Value& params) const {
  // A map keeps its keys in insertion order, and rows are usually built in the order their
  // statement names them, so the search for each name starts after the previous match.
  const auto& entries = params.get_ref<const Value::object_t&>();
  const std::size_t size = entries.size();
  // For statement :a, :b, :c and map {c, a, b}, a is found at 1 (hint 2), b at 2 (hint 3) and c by
  // wrapping to 0. Each search wraps around the whole map, so order only affects speed, and extra
  // keys are ignored.
  std::size_t hint = 0;
  for (std::size_t i = 0; i < parameters_.size(); ++i) {
    const Parameter& parameter = parameters_[i];
    const int index = static_cast<int>(i + 1);
    if (!parameter.named)
      refuse(fmt::format("Binding {} has no name, but you supplied a dictionary (which has only names).", index));
    bool found = false;
    for (std::size_t step = 0; step < size && !found; ++step) {
      const std::size_t at = (hint + step) % size;
      const auto& entry = *(entries.begin() + static_cast<std::ptrdiff_t>(at));
      if (entry.first == parameter.key) {
        bind_value(statement, index, entry.second);
        hint = at + 1;
        found = true;
      }
    }
    // A parameter whose key is absent from the map is refused by its full label, for example
    // ":id".
    if (!found) refuse(fmt::format("You did not supply a value for binding parameter {}.", parameter.label));
  }
}

Row read_row(sqlite3_stmt* statement) {
  Row row = Row::object();
  const int columns = sqlite3_column_count(statement);
  for (int i = 0; i < columns; ++i) {
    const char* name = sqlite3_column_name(statement, i);
    Value value;
    switch (sqlite3_column_type(statement, i)) {
      case SQLITE_INTEGER:
        value = static_cast<std::int64_t>(sqlite3_column_int64(statement, i));
        break;
      case SQLITE_FLOAT:
        value = sqlite3_column_double(statement, i);
        break;
      case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
        // The byte count is used instead of stopping at a terminator, so text with embedded NUL
        // bytes is kept whole.
        value = std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, i)));
        break;
      }
      case SQLITE_BLOB: {
        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, i));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, i));
        // A blob becomes a binary Value holding a copy of its bytes.
        value = Value::binary(std::vector<std::uint8_t>(bytes, bytes + size));
        break;
      }
      default:
        // A NULL column leaves value at its default, which is null.
        break;  // NULL
    }
    // A later column of the same name wins, as with a dict built from the row.
    row[name != nullptr ? name : ""] = std::move(value);
  }
  return row;
}

}  // namespace kiosdeck::database
