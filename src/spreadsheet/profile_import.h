#pragma once
#include <cstddef>
#include <string_view>
#include <vector>

#include "database/profile.h"
#include "spreadsheet/import_check.h"
#include "spreadsheet/profile_sheet.h"

namespace kiosdeck::spreadsheet {

// Creates one profile per row of an uploaded profile sheet and returns the number of rows read
// (rows a constraint refused included). Passwords are stored enciphered: a cipher text of ours
// as it is, a plain password enciphered. Every key derivation is done before the database is
// opened; the inserts then run in one transaction, all or none.
// Throws SheetError when the upload is not a readable workbook (nothing inserted),
// encryption::CipherError for a password that cannot be enciphered (nothing inserted), and
// database::DatabaseError when the inserts fail (rolled back).
std::size_t import_profiles(std::string_view xlsx_bytes);

// The same for callers that post a file directly, without failing the whole upload for one
// password the cipher cannot hold: such rows are left out and reported, the others imported.
// A marketplace known in another letter case is stored in its usual form; other texts of the
// marketplace column are stored as they are. `count` is the rows imported (empty ones included).
struct DirectImport {
  std::size_t count = 0;
  std::vector<RowError> errors;
};
DirectImport import_profiles_reporting(std::string_view xlsx_bytes);

// A new profile of the sheet's name, marketplace, user name and password (as given), with the
// default values for all other columns.
database::Profile new_profile(const ProfileTexts& texts);

// The last step on its own: the rows, passwords already enciphered, inserted in sheet order with
// the default values for all other columns; rows a constraint refuses are skipped, and so are the
// places listed in `left_out` (ascending).
void insert_profile_rows(const ProfileRows& rows, const std::vector<std::size_t>& left_out = {});

}  // namespace kiosdeck::spreadsheet
