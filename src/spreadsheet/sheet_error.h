#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

#include "helpers/text.h"

namespace kiosdeck::spreadsheet {

// The bytes are not a workbook we can read: not a zip archive, a missing or broken part, a cell
// that does not make sense, or an archive beyond the unpacking limits. what() names the fault
// (never cell contents, which may hold passwords).
class SheetError : public std::runtime_error {
 public:
  using runtime_error::runtime_error;
};

// Part and entry names in the error texts are shown as helpers::printable_name shows them.
using helpers::printable_name;

}  // namespace kiosdeck::spreadsheet
