#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kiosdeck::spreadsheet {

// What a cell holds, as far as reading texts from it matters. A formula cell is read as the value
// it last computed.
enum class CellKind { empty, text, number, boolean, date, error };

struct Cell {
  CellKind kind = CellKind::empty;
  // The value as text: the string itself; a number's text form ("81234567890", "1.5", "0");
  // "TRUE" / "FALSE"; a date as ISO 8601 ("2021-09-14"); an error code ("#DIV/0!").
  std::string text;

  // Numeric zero and false: the values a sheet shows but that count as "nothing" for a text field.
  bool is_zero_or_false() const {
    return (kind == CellKind::number && text == "0") || (kind == CellKind::boolean && text == "FALSE");
  }
};

// The cells of one sheet row in the columns read, from column A on.
struct SheetRow {
  std::uint32_t number = 0;
  std::vector<Cell> cells;
};

// What a worksheet holds in its first columns.
struct SheetRows {
  // The last row the sheet uses: the highest row of any cell it lists, in any column, valued or
  // not (0 for a sheet without cells). Rows 1 to last_row are the sheet's rows.
  std::uint32_t last_row = 0;
  // In ascending row order, only rows with a non-empty cell in the columns read; every other row
  // up to last_row is empty there.
  std::vector<SheetRow> rows;
};

}  // namespace kiosdeck::spreadsheet
