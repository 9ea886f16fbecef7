#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace kiosdeck::spreadsheet {

// A cell position, both counted from 1 (A1 is row 1, column 1).
struct CellReference {
  std::uint32_t row = 0;
  std::uint32_t column = 0;
};

// "B12" -> row 12, column 2; "$B$12" as well. Nothing for anything else, and for positions
// outside the sheet grid (read_limits.h).
std::optional<CellReference> parse_cell_reference(std::string_view text);

}  // namespace kiosdeck::spreadsheet
