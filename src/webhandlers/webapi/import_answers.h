#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "spreadsheet/import_check.h"
#include "spreadsheet/import_plan.h"

namespace kiosdeck::webhandlers {

// The JSON the import commands answer with. Rows are named by their number in the sheet; no
// answer ever carries a password.

// [{"row": 4, "reason": "..."}, ...]
nlohmann::ordered_json row_errors_json(const std::vector<spreadsheet::RowError>& errors);

// {"new": [{"row", "Name", "Type", "Username"}...],
//  "matching": [{"row", "Name", "Type", "Username", "Id", "StoredName"}...],
//  "errors": [{"row", "reason"}...]}
nlohmann::ordered_json plan_json(const spreadsheet::ImportPlan& plan);

// "3 profil baru, 2 sudah ada, 1 baris bermasalah."
std::string plan_message(const spreadsheet::ImportPlan& plan);

// "3 profile telah berhasil di import. 2 profil yang sudah ada dilewati. 1 baris bermasalah tidak diimpor."
std::string outcome_message(const spreadsheet::ImportOutcome& outcome);

// {"inserted": n, "updated": n, "skipped": n, "errors": [...]}
nlohmann::ordered_json outcome_json(const spreadsheet::ImportOutcome& outcome);

}  // namespace kiosdeck::webhandlers
