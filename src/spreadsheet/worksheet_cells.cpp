/*
 * Turns a worksheet's sheetData into rows of typed cell texts. read_worksheet_cells walks the row
 * and c elements and keeps track of implicit row and column numbers. read_cell decodes each cell
 * by its t attribute, using the CellContext's shared strings, styles and date system. Filled rows
 * are gathered in a map keyed by row number, so they come out in ascending order whatever order
 * the part lists them in. Each row is padded to exactly `columns` cells.
 */
#include "spreadsheet/worksheet_cells.h"

#include <charconv>
#include <map>
#include <string_view>

#include <fmt/format.h>

#include "spreadsheet/cell_reference.h"
#include "spreadsheet/number_text.h"
#include "spreadsheet/read_limits.h"
#include "spreadsheet/sheet_error.h"
#include "spreadsheet/string_item.h"
#include "spreadsheet/utf8_text.h"
#include "spreadsheet/xml_part.h"

namespace kiosdeck::spreadsheet {
namespace {

// The text of the cell's <v>, empty when it has none (a formula never computed).
std::string_view stored_value(pugi::xml_node cell) { return child_named(cell, "v").text().get(); }

// from_chars must use up the whole value: "12" passes, "12a" or " 12" throw. With 5 shared
// strings, index 4 is accepted and index 5 throws.
std::size_t shared_index(std::string_view value, std::size_t count) {
  std::size_t index = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), index);
  if (error != std::errc{} || end != value.data() + value.size())
    throw SheetError("a shared string cell holds no index");
  if (index >= count) throw SheetError(fmt::format("a cell refers to shared string {} of {}", index, count));
  return index;
}

// Validity is checked on the unescaped text, which is what the cell will hold.
Cell checked_text(CellKind kind, std::string_view text) {
  std::string unescaped = unescape_xstring(text);
  if (!is_valid_utf8(unescaped)) throw SheetError("a cell text is not valid UTF-8");
  return Cell{kind, std::move(unescaped)};
}

Cell read_cell(pugi::xml_node cell, const CellContext& context) {
  const std::string_view type = cell.attribute("t").value();
  const std::string_view value = stored_value(cell);

  if (type == "s") {
    // A shared string cell without a value is empty, not an error, even when the workbook has no
    // table.
    if (value.empty()) return {};
    if (context.shared_strings == nullptr) throw SheetError("a cell refers to a shared string, but the workbook has none");
    return Cell{CellKind::text, (*context.shared_strings)[shared_index(value, context.shared_strings->size())]};
  }
  if (type == "inlineStr") {
    // A rich <is> item wins over a plain <v> text.
    if (const auto item = child_named(cell, "is")) return Cell{CellKind::text, string_item_text(item)};
    return value.empty() ? Cell{} : checked_text(CellKind::text, value);
  }
  if (type == "str") return value.empty() ? Cell{} : checked_text(CellKind::text, value);
  if (type == "e") return value.empty() ? Cell{} : checked_text(CellKind::error, value);
  if (type == "d") return value.empty() ? Cell{} : checked_text(CellKind::date, value);
  if (type == "b") {
    if (value.empty()) return {};
    // Both spellings become the same texts, TRUE or FALSE.
    if (value == "1" || value == "true") return Cell{CellKind::boolean, "TRUE"};
    if (value == "0" || value == "false") return Cell{CellKind::boolean, "FALSE"};
    throw SheetError("a boolean cell holds neither 0 nor 1");
  }
  // A cell with no t attribute is a number.
  if (type.empty() || type == "n") {
    if (value.empty()) return {};
    auto text = number_text(value);
    if (!text) throw SheetError("a number cell holds no number");
    // The number becomes a date only when the cell has a style, the workbook has styles, that
    // style has a date shape, the value parses and date_serial_text gives a text. If any of these
    // fails, the cell stays a number text.
    if (const auto s = cell.attribute("s"); s && context.styles != nullptr) {
      const auto shape = context.styles->date_shape(s.as_uint());
      const auto serial = shape ? parse_number(value) : std::nullopt;
      if (serial) {
        if (auto date = date_serial_text(*serial, context.date1904, *shape)) return Cell{CellKind::date, std::move(*date)};
      }
    }
    return Cell{CellKind::number, std::move(*text)};
  }
  // The type is cut to 16 characters before it goes into the message.
  throw SheetError(fmt::format("a cell has the unknown type {}", printable_name(type.substr(0, 16))));
}

}  // namespace

SheetRows read_worksheet_cells(pugi::xml_node worksheet, const CellContext& context, std::size_t columns) {
  SheetRows result;
  std::map<std::uint32_t, SheetRow> filled;

  std::uint32_t row_number = 0;
  for (auto row = child_named(worksheet, "sheetData").first_child(); row; row = row.next_sibling()) {
    if (!is_named(row, "row")) continue;
    // An explicit r must lie in 1..MAX_SHEET_ROW. Rows without r follow the previous one, so after
    // r="5" come 6 and 7.
    if (const auto r = row.attribute("r")) {
      const unsigned long long given = r.as_ullong(0);
      if (given == 0 || given > MAX_SHEET_ROW) throw SheetError("a row number lies outside the sheet");
      row_number = static_cast<std::uint32_t>(given);
    } else {
      // Checked before the increment, so row_number never passes MAX_SHEET_ROW.
      if (row_number >= MAX_SHEET_ROW) throw SheetError("a row number lies outside the sheet");
      ++row_number;
    }

    // Starts at 0 in every row, so the first cell without a reference is column 1; after a cell at
    // C, the next one without a reference is column 4.
    std::uint32_t column = 0;
    for (auto cell = row.first_child(); cell; cell = cell.next_sibling()) {
      if (!is_named(cell, "c")) continue;
      std::uint32_t cell_row = row_number;
      if (const auto r = cell.attribute("r")) {
        const auto reference = parse_cell_reference(r.value());
        if (!reference) throw SheetError("a cell reference is malformed or lies outside the sheet");
        // A cell's own reference may name another row than its row element; it is filed under its
        // own row.
        cell_row = reference->row;
        column = reference->column;
      } else {
        if (column >= MAX_SHEET_COLUMN) throw SheetError("a cell reference lies outside the sheet");
        ++column;
      }
      // last_row counts every cell seen, including cells beyond `columns` and empty ones.
      if (cell_row > result.last_row) result.last_row = cell_row;
      if (column > columns) continue;

      Cell value = read_cell(cell, context);
      if (value.kind == CellKind::empty) continue;
      // The first non-empty cell of a row creates and pads it, so rows with no such cell never
      // appear. A later cell at the same position overwrites an earlier one.
      SheetRow& target = filled[cell_row];
      if (target.cells.empty()) {
        target.number = cell_row;
        target.cells.resize(columns);
      }
      target.cells[column - 1] = std::move(value);
    }
  }

  result.rows.reserve(filled.size());
  for (auto& [number, row] : filled) result.rows.push_back(std::move(row));
  return result;
}

}  // namespace kiosdeck::spreadsheet
