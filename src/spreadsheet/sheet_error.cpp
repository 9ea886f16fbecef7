/*
 * Keeps the first 120 bytes, adding "..." when more were cut, and turns control bytes into '?'.
 */
#include "spreadsheet/sheet_error.h"

namespace kiosdeck::spreadsheet {

std::string printable_name(std::string_view name) {
  constexpr std::size_t kLongest = 120;
  std::string out;
  for (const char c : name.substr(0, kLongest)) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  if (name.size() > kLongest) out += "...";
  return out;
}

}  // namespace kiosdeck::spreadsheet
