#pragma once
#include "database/row.h"

struct sqlite3_stmt;

namespace kiosdeck::database {

// Binds `params` to every parameter of `statement` after clearing earlier bindings.
//  - an object binds named parameters (:Name, @Name or $Name) by their name without the prefix;
//    keys the statement does not use are ignored, a parameter without a key is an error;
//  - an array binds parameters by position (?, ?NNN) and must have exactly as many values;
//  - null (or an empty array/object) suits a statement without parameters.
// Values: integers and reals as numbers, texts as text, booleans as 1/0, null as NULL; lists,
// maps and integers above the 64-bit signed range are refused. Throws DatabaseError.
void bind_parameters(sqlite3_stmt* statement, const Value& params);

// The current result row of `statement` as an object, keys in result-column order.
Row read_row(sqlite3_stmt* statement);

}  // namespace kiosdeck::database
