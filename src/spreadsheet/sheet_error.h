#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

namespace kiosdeck::spreadsheet {

// The bytes are not a workbook we can read: not a zip archive, a missing or broken part, a cell
// that does not make sense, or an archive beyond the unpacking limits. what() names the fault
// (never cell contents, which may hold passwords).
class SheetError : public std::runtime_error {
 public:
  using runtime_error::runtime_error;
};

// A name taken from the upload (a part or entry name), fit for an error text and so for the log:
// control characters become '?' so that no name can start a line of its own, and long names are cut.
std::string printable_name(std::string_view name);

}  // namespace kiosdeck::spreadsheet
