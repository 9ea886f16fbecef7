#pragma once
#include <nlohmann/json.hpp>

namespace kiosdeck::database {

// A value as it travels to and from the database: integer, real, text, boolean (stored as 1/0)
// or null. A row is an object of such values whose keys keep the order of the result columns.
using Value = nlohmann::ordered_json;
using Row = nlohmann::ordered_json;

}  // namespace kiosdeck::database
