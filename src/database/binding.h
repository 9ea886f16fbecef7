#pragma once
#include <span>
#include <string>
#include <vector>

#include "database/row.h"
#include "database/sql_value.h"

struct sqlite3_stmt;

namespace kiosdeck::database {

// The parameters of one prepared statement, read once so that a statement run for many rows
// does not look its parameter names up again for each of them.
//
// bind() clears earlier bindings and binds `params` to every parameter:
//  - a map binds named parameters (:Name, @Name or $Name) by their name without the prefix;
//    keys the statement does not use are ignored, a parameter without a key is an error;
//  - a list binds parameters by position (?, ?NNN) and must have exactly as many values;
//  - null suits a statement without parameters.
// Values: integers and reals as numbers, texts as text, booleans as 1/0, null as NULL; lists,
// maps and integers above the 64-bit signed range are refused. Throws DatabaseError.
// Texts are bound without a copy: the values must outlive the run, and the bindings are cleared
// (clear()) before they go.
class ParameterBinder {
 public:
  explicit ParameterBinder(sqlite3_stmt* statement);
  void bind(sqlite3_stmt* statement, const Value& params) const;
  // Positional values, exactly one per parameter.
  void bind(sqlite3_stmt* statement, std::span<const SqlValue> values) const;
  static void clear(sqlite3_stmt* statement);

 private:
  void bind_named(sqlite3_stmt* statement, const Value& params) const;

  struct Parameter {
    std::string label;  // as written in the SQL, e.g. ":Name" or "?1"; empty for a bare "?"
    std::string key;    // the label without its prefix: the key looked up in a map
    bool named = false;
  };
  std::vector<Parameter> parameters_;
};

// The current result row of `statement` as an object, keys in result-column order.
Row read_row(sqlite3_stmt* statement);

}  // namespace kiosdeck::database
