#pragma once
#include <stdexcept>

namespace kiosdeck::spreadsheet {

// The bytes are not a workbook we can read: not a zip archive, a missing or broken part, a cell
// that does not make sense, or an archive beyond the unpacking limits. what() names the fault
// (never cell contents, which may hold passwords).
class SheetError : public std::runtime_error {
 public:
  using runtime_error::runtime_error;
};

}  // namespace kiosdeck::spreadsheet
