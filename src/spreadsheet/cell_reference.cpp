/*
 * Parses an A1-style address, such as "$b$12" into row 12, column 2, allowing a '$' before each
 * part and letters in either case.
 */
#include "spreadsheet/cell_reference.h"

#include "spreadsheet/read_limits.h"

namespace kiosdeck::spreadsheet {

std::optional<CellReference> parse_cell_reference(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '$') ++i;
  std::uint32_t column = 0;
  std::size_t letters = 0;
  for (; i < text.size() && letters < 4; ++i, ++letters) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    // Base 26 with A as 1: "AA" gives 1*26+1 = 27. Reading stops after four letters or eight
    // digits, so longer text is refused by the later checks.
    column = column * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
  }
  if (letters == 0 || column > MAX_SHEET_COLUMN) return std::nullopt;
  if (i < text.size() && text[i] == '$') ++i;
  std::uint32_t row = 0;
  std::size_t digits = 0;
  for (; i < text.size() && digits < 8; ++i, ++digits) {
    const char c = text[i];
    if (c < '0' || c > '9') break;
    row = row * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (digits == 0 || i != text.size() || row == 0 || row > MAX_SHEET_ROW) return std::nullopt;
  return CellReference{row, column};
}

}  // namespace kiosdeck::spreadsheet
