#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kiosdeck::spreadsheet {

// The bytes of an XLSX workbook with one worksheet named `sheet_name`, holding `rows` from A1 on,
// every cell a text cell: a text such as "=1+1" or "@SUM(A1)" stays text and never becomes a
// formula, and "81234567890" stays the text it is. Empty texts leave their cell empty.
// Bytes that are not UTF-8 become U+FFFD and a text longer than a cell holds is cut (with a
// warning in the log), so that any stored text still gives a workbook. `column_widths` (in
// characters) set the first columns' widths.
// Throws std::runtime_error when the workbook cannot be written (temporary folder, disk) and
// std::length_error for more rows than a sheet has.
std::string write_text_workbook(std::string_view sheet_name, const std::vector<std::vector<std::string>>& rows,
                                const std::vector<double>& column_widths = {});

}  // namespace kiosdeck::spreadsheet
