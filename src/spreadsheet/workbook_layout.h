#pragma once
#include <string>

namespace kiosdeck::ziparchive {
class ZipArchive;
}  // namespace kiosdeck::ziparchive

namespace kiosdeck::spreadsheet {

// Where the parts that matter for reading the active sheet are.
struct WorkbookLayout {
  std::string active_sheet_part;    // the worksheet of the workbook's active tab
  std::string shared_strings_part;  // empty when the workbook has no shared strings
  std::string styles_part;          // empty when the workbook has no styles
  bool date1904 = false;            // serial dates count from 1904-01-01
};

// Reads the package's workbook part and its relationships. The active tab (the workbook view's
// activeTab, 0 when absent) is an index into the workbook's sheet list, hidden sheets included.
// Throws SheetError when there is no workbook, when the active tab names no sheet, or when the
// active sheet is not a worksheet (a chart sheet) or its part is missing.
WorkbookLayout read_workbook_layout(ziparchive::ZipArchive& archive);

}  // namespace kiosdeck::spreadsheet
