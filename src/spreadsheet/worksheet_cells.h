#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "spreadsheet/cell.h"
#include "spreadsheet/cell_styles.h"

namespace kiosdeck::spreadsheet {

// What the cells of a sheet refer to outside it.
struct CellContext {
  const std::vector<std::string>* shared_strings = nullptr;  // null: the workbook has no table
  const CellStyles* styles = nullptr;
  bool date1904 = false;
};

// The cells of columns 1 to `columns` of a worksheet part (<worksheet>), and its last used row.
// Cells without a reference follow the previous one (rows likewise). Throws SheetError for a
// reference outside the grid, a shared string the table lacks, a value its type cannot have, or
// an unknown cell type.
SheetRows read_worksheet_cells(pugi::xml_node worksheet, const CellContext& context, std::size_t columns);

}  // namespace kiosdeck::spreadsheet
