#pragma once
#include <optional>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "spreadsheet/number_text.h"

namespace kiosdeck::spreadsheet {

// Which cell formats show numbers as dates or times, by cell format index (a cell's "s").
// Dates are numbers in the file; only the number format says a cell holds one.
class CellStyles {
 public:
  CellStyles() = default;
  // From the workbook's styles part (<styleSheet>).
  explicit CellStyles(pugi::xml_node style_sheet);

  // The date shape of cell format `index`, or nothing for a format that shows plain numbers
  // (also for an index the styles do not list).
  std::optional<DateShape> date_shape(std::size_t index) const;

 private:
  std::vector<std::optional<DateShape>> shapes_;
};

// The shape of a number format code such as "yyyy-mm-dd", "h:mm:ss" or "#,##0.00".
std::optional<DateShape> format_code_shape(std::string_view code);
// The same for the formats built into the file format, by number format id.
std::optional<DateShape> builtin_format_shape(unsigned id);

}  // namespace kiosdeck::spreadsheet
