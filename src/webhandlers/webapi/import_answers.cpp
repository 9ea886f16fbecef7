/*
 * Shapes spreadsheet import results for the API. plan_json and plan_message describe a checked
 * sheet before import: new rows, rows matching stored profiles, and rejected rows. outcome_json
 * and outcome_message report what an import did. Sheet rows carry their row number so each entry
 * can be traced to its sheet row.
 */
#include "webhandlers/webapi/import_answers.h"

#include <fmt/format.h>

namespace kiosdeck::webhandlers {
namespace {

using nlohmann::ordered_json;

ordered_json sheet_row_json(const spreadsheet::CheckedRow& row) {
  return {{"row", row.row}, {"Name", row.texts.name}, {"Type", row.texts.type}, {"Username", row.texts.username}};
}

}  // namespace

ordered_json row_errors_json(const std::vector<spreadsheet::RowError>& errors) {
  ordered_json list = ordered_json::array();
  for (const auto& error : errors) list.push_back({{"row", error.row}, {"reason", error.reason}});
  return list;
}

ordered_json plan_json(const spreadsheet::ImportPlan& plan) {
  ordered_json fresh = ordered_json::array();
  for (const auto& row : plan.fresh) fresh.push_back(sheet_row_json(row));
  ordered_json matching = ordered_json::array();
  for (const auto& match : plan.matching) {
    ordered_json item = sheet_row_json(match.sheet);
    // A matching row adds the stored profile's Id and stored name beside the sheet texts, so both
    // names appear in the answer.
    item["Id"] = match.id;
    item["StoredName"] = match.stored_name;
    matching.push_back(std::move(item));
  }
  return {{"new", std::move(fresh)}, {"matching", std::move(matching)}, {"errors", row_errors_json(plan.errors)}};
}

std::string plan_message(const spreadsheet::ImportPlan& plan) {
  return fmt::format("{} profil baru, {} sudah ada, {} baris bermasalah.", plan.fresh.size(), plan.matching.size(),
                     plan.errors.size());
}

std::string outcome_message(const spreadsheet::ImportOutcome& outcome) {
  // The count of new profiles in the words the direct import uses, then what else happened.
  std::string text = fmt::format("{} profile telah berhasil di import.", outcome.inserted.size());
  // Each later sentence appears only when its count is non-zero. For example, 3 inserted, 0
  // updated, 2 skipped and 1 error give "3 profile telah berhasil di import. 2 profil yang sudah
  // ada dilewati. 1 baris bermasalah tidak diimpor."
  if (!outcome.updated.empty()) text += fmt::format(" {} profil yang sudah ada diperbarui.", outcome.updated.size());
  if (outcome.skipped > 0) text += fmt::format(" {} profil yang sudah ada dilewati.", outcome.skipped);
  if (!outcome.errors.empty()) text += fmt::format(" {} baris bermasalah tidak diimpor.", outcome.errors.size());
  return text;
}

ordered_json outcome_json(const spreadsheet::ImportOutcome& outcome) {
  return {{"inserted", outcome.inserted.size()},
          {"updated", outcome.updated.size()},
          {"skipped", outcome.skipped},
          {"errors", row_errors_json(outcome.errors)}};
}

}  // namespace kiosdeck::webhandlers
