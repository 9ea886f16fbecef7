#include "spreadsheet/profile_export.h"

#include "database/profile_model.h"
#include "spreadsheet/profile_sheet.h"
#include "spreadsheet/sheet_writer.h"

namespace kiosdeck::spreadsheet {
namespace {

std::vector<std::string> header_row() { return {PROFILE_SHEET_HEADER.begin(), PROFILE_SHEET_HEADER.end()}; }

// The columns are text columns, but a value stored by another program may be a number.
std::string column_text(const database::Row& profile, const char* column) {
  const auto found = profile.find(column);
  if (found == profile.end() || found->is_null()) return {};
  if (found->is_string()) return found->get<std::string>();
  return found->dump();
}

}  // namespace

std::string profiles_workbook(const std::vector<database::Row>& profiles) {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(profiles.size() + 1);
  rows.push_back(header_row());
  for (const auto& profile : profiles)
    rows.push_back({column_text(profile, "Name"), column_text(profile, "Type"), column_text(profile, "Username"),
                    column_text(profile, "Password")});
  return write_text_workbook(PROFILE_SHEET_NAME, rows, PROFILE_SHEET_WIDTHS);
}

std::string export_profiles_workbook() { return profiles_workbook(database::ProfileModel::gets()); }

std::string sample_profiles_workbook() {
  std::vector<std::vector<std::string>> rows;
  rows.push_back(header_row());
  for (const auto& profile : database::ProfileModel::_default_data())
    rows.push_back({column_text(profile, "Name"), column_text(profile, "Type"), "username_atau_email", "raw_password_text"});
  return write_text_workbook(PROFILE_SHEET_NAME, rows, PROFILE_SHEET_WIDTHS);
}

}  // namespace kiosdeck::spreadsheet
