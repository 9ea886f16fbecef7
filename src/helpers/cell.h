#pragma once
#include <cstdint>
#include <string>
#include <variant>

namespace kiosdeck::helpers {

// One scalar as the profile's columns and a check's fields carry it: a whole number, a real, a text
// or true/false. The marketplaces do not always send a counter as a number, and the table's affinity
// keeps what an INTEGER column cannot convert; such values travel as they came, so that every
// answer and live message shows them unchanged. A boolean is stored as 1/0.
using Cell = std::variant<std::int64_t, double, std::string, bool>;

// Appends the cell in the web API's JSON form (helpers/json_output.h).
void append_cell_json(const Cell& cell, std::string& out);

}  // namespace kiosdeck::helpers
