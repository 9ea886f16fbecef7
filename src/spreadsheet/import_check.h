#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/profile_sheet.h"

namespace kiosdeck::spreadsheet {

// A sheet row fit to become a profile: its number as the seller sees it in the sheet (the header
// is row 1) and its texts with the marketplace in stored form and the blanks around the name and
// user name removed. The password is as the sheet holds it.
struct CheckedRow {
  std::uint32_t row = 0;
  ProfileTexts texts;
};

// A sheet row that cannot become a profile, with the reason in the seller's language. The reason
// never quotes a cell: a cell may hold a password.
struct RowError {
  std::uint32_t row = 0;
  std::string reason;
};

// The reason given for a password the credential cipher cannot hold.
inline constexpr std::string_view UNCIPHERABLE_PASSWORD =
    "Password memuat karakter yang tidak dapat disimpan (misalnya €); gunakan huruf, angka dan tanda baca biasa.";

struct CheckedSheet {
  std::vector<CheckedRow> rows;      // ascending row number
  std::vector<RowError> errors;      // ascending row number
};

// Reads an uploaded profile sheet and checks each row: a known marketplace in any letter case, a
// user name, a password the credential cipher can hold, and no second row for a shop an earlier
// row already names. Rows that are empty in every column are left out silently. Nothing is
// enciphered and the database is not touched.
// Throws SheetError when the upload is not a readable workbook.
CheckedSheet check_profile_sheet(std::string_view xlsx_bytes);

// What makes two profiles the same shop: the marketplace in stored form and the user name
// without surrounding blanks, letters A to Z folded the way the status checks fold user names.
std::string shop_key(std::string_view marketplace, std::string_view username);

}  // namespace kiosdeck::spreadsheet
