#pragma once
#include <cstddef>
#include <string_view>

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

// The last step on its own: the rows, passwords already enciphered, inserted in sheet order with
// the default values for all other columns; rows a constraint refuses are skipped.
void insert_profile_rows(const ProfileRows& rows);

}  // namespace kiosdeck::spreadsheet
