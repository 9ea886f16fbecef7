/*
 * Builds the profile workbooks as XLSX bytes. The export lists each profile with its proxy in an
 * extra column, and the sample lists the default profiles with placeholder credentials. Both build
 * rows of texts, header first, and pass them with the column widths to write_text_workbook.
 */
#include "spreadsheet/profile_export.h"

#include "database/profile_model.h"
#include "database/proxy_model.h"
#include "spreadsheet/proxy_column.h"
#include "spreadsheet/profile_sheet.h"
#include "spreadsheet/sheet_writer.h"

namespace kiosdeck::spreadsheet {
namespace {

std::vector<std::string> header_row() { return {PROFILE_SHEET_HEADER.begin(), PROFILE_SHEET_HEADER.end()}; }

// The proxy header lands at index PROFILE_SHEET_COLUMNS, where read_profile_rows looks for it on
// import.
std::vector<std::string> export_header_row() {
  auto header = header_row();
  header.emplace_back(PROXY_COLUMN_HEADER);
  return header;
}

}  // namespace

std::string profiles_workbook(const std::vector<database::Profile>& profiles,
                              const std::map<std::int64_t, helpers::ProxyAddress>& proxies) {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(profiles.size() + 1);
  rows.push_back(export_header_row());
  for (const auto& profile : profiles) {
    std::optional<helpers::ProxyAddress> proxy;
    // A profile with no entry in `proxies` keeps an empty optional, which exported_proxy writes as
    // an empty cell.
    if (const auto found = proxies.find(profile.Id); found != proxies.end()) proxy = found->second;
    rows.push_back({profile.Name, profile.Type, profile.Username, profile.Password, exported_proxy(proxy)});
  }
  auto widths = PROFILE_SHEET_WIDTHS;
  // Column E, the proxy, gets a width of its own.
  widths.push_back(40);
  return write_text_workbook(PROFILE_SHEET_NAME, rows, widths);
}

std::string export_profiles_workbook() {
  return profiles_workbook(database::ProfileModel::all(), database::ProxyModel::all());
}

std::string sample_profiles_workbook() {
  std::vector<std::vector<std::string>> rows;
  rows.push_back(header_row());
  for (const auto& profile : database::ProfileModel::default_profiles())
    rows.push_back({profile.Name, profile.Type, "username_atau_email", "raw_password_text"});
  return write_text_workbook(PROFILE_SHEET_NAME, rows, PROFILE_SHEET_WIDTHS);
}

}  // namespace kiosdeck::spreadsheet
