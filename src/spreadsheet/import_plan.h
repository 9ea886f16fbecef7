#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "database/profile.h"
#include "spreadsheet/import_check.h"

namespace kiosdeck::spreadsheet {

// A sheet row naming a shop the seller already has.
struct MatchedRow {
  CheckedRow sheet;
  std::int64_t id = 0;        // the stored profile (the lowest key when several are the same shop)
  std::string stored_name;    // its name as stored
};

// What an upload would do: rows that become new profiles, rows that name an existing profile,
// rows that cannot be imported. Each list in ascending row number.
struct ImportPlan {
  std::vector<CheckedRow> fresh;
  std::vector<MatchedRow> matching;
  std::vector<RowError> errors;
};

// Sorts the checked rows against the stored profiles (in ascending Id). A stored profile whose marketplace was saved in another letter case still matches.
ImportPlan plan_import(CheckedSheet sheet, const std::vector<database::Profile>& stored);

// The plan of an upload against the profiles stored now. Nothing is written.
// Throws SheetError (not a readable workbook) and database::DatabaseError.
ImportPlan preview_import(std::string_view xlsx_bytes);

// What to do with a row that names an existing profile.
enum class MatchingRows { skip, update };

struct ImportOutcome {
  std::vector<database::Profile> inserted;  // the new profiles as stored, in sheet order
  std::vector<database::Profile> updated;   // the existing profiles after their update, in sheet order
  std::size_t skipped = 0;              // rows naming an existing profile that were left alone
  std::vector<RowError> errors;         // rows not imported
  std::vector<std::int64_t> proxies_set;  // profiles whose proxy the sheet stored
};

// Imports an upload: new shops become profiles; rows naming an existing profile are skipped, or
// with MatchingRows::update give it the sheet's name, marketplace and (when the cell is not empty)
// password, its key, session file and status kept. Bad rows are reported and the others imported.
// Passwords are stored enciphered, every key derivation done before the database is opened; the
// sorting and the writes then run in one transaction, so a second import running at the same
// time cannot add the same shop twice, and a failure leaves nothing half done.
// Throws SheetError (not a readable workbook, nothing written) and database::DatabaseError
// (rolled back).
ImportOutcome commit_import(std::string_view xlsx_bytes, MatchingRows matching);

}  // namespace kiosdeck::spreadsheet
