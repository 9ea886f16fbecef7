#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/cell.h"

namespace kiosdeck::spreadsheet {

// The profile sheet: one worksheet, columns A to D, a header row, then one profile per row.
inline constexpr std::array<std::string_view, 4> PROFILE_SHEET_HEADER = {"Profile Name", "Profile Type", "Username", "Password"};
inline constexpr std::size_t PROFILE_SHEET_COLUMNS = PROFILE_SHEET_HEADER.size();
inline constexpr std::string_view PROFILE_SHEET_NAME = "Profiles";
// The optional column E of a sheet to import, read only when row 1 names it so (any letter case);
// the export always writes it.
inline constexpr std::string_view PROXY_COLUMN_HEADER = "Proxy";
// Column widths of the written sheets, in characters: the cipher texts are long.
inline const std::vector<double> PROFILE_SHEET_WIDTHS = {24, 14, 28, 60};

// One profile as a sheet row gives it.
struct ProfileTexts {
  std::string name;
  std::string type;
  std::string username;
  std::string password;
  std::string proxy;  // column E of a sheet with the proxy column; empty otherwise
};

// The texts of a row: A to C as the cells hold them, where an empty cell, a zero or false gives
// the empty text; D (and E, the proxy) as its text form, where only an empty cell gives the empty text.
ProfileTexts profile_texts(const SheetRow& row);

// The rows of a profile sheet after its header, whatever the header holds.
struct ProfileRows {
  // Every row from 2 to the sheet's last used row, empty ones included.
  std::size_t count = 0;
  // The rows that hold anything in A to D, with their place among the `count` (0 is sheet row 2),
  // ascending. Every other row is a profile with four empty texts.
  std::vector<std::pair<std::size_t, ProfileTexts>> filled;
};

// Reads the active sheet of an uploaded workbook as profile rows. Throws SheetError when it is
// not a readable workbook, or has more than MAX_IMPORT_ROWS rows after the header.
ProfileRows read_profile_rows(std::string_view xlsx_bytes);

// Each row becomes a profile with a new key; a hundred thousand is far beyond any real list, and
// a sheet can claim a million rows in a few bytes.
inline constexpr std::size_t MAX_IMPORT_ROWS = 100'000;

}  // namespace kiosdeck::spreadsheet
