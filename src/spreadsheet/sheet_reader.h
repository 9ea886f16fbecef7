#pragma once
#include <cstddef>
#include <string_view>

#include "spreadsheet/cell.h"

namespace kiosdeck::spreadsheet {

// Reads the active worksheet of an XLSX workbook held in memory: the cells of its first
// `columns` columns and its last used row. Shared strings, inline strings, numbers, booleans,
// errors and dates are read; a formula cell gives the value it last computed. Throws SheetError
// when the bytes are not such a workbook, or lie beyond the limits of read_limits.h.
SheetRows read_active_sheet(std::string_view xlsx_bytes, std::size_t columns);

}  // namespace kiosdeck::spreadsheet
