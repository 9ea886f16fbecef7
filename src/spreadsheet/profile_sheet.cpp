#include "spreadsheet/profile_sheet.h"

#include <fmt/format.h>

#include "helpers/ascii.h"
#include "helpers/text.h"
#include "spreadsheet/sheet_error.h"
#include "spreadsheet/sheet_reader.h"

namespace kiosdeck::spreadsheet {
namespace {

std::string field_text(const Cell& cell) { return cell.is_zero_or_false() ? std::string{} : cell.text; }

}  // namespace

ProfileTexts profile_texts(const SheetRow& row) {
  const auto cell = [&](std::size_t column) -> const Cell& {
    static const Cell empty;
    return column < row.cells.size() ? row.cells[column] : empty;
  };
  return ProfileTexts{field_text(cell(0)), field_text(cell(1)), field_text(cell(2)), cell(3).text, cell(4).text};
}

ProfileRows read_profile_rows(std::string_view xlsx_bytes) {
  // One column more than the profile's own: read as the proxy only under its header. A row whose
  // only value stands in E otherwise becomes the same empty profile it was without the column.
  const SheetRows sheet = read_active_sheet(xlsx_bytes, PROFILE_SHEET_COLUMNS + 1);
  bool has_proxy_column = false;
  if (!sheet.rows.empty() && sheet.rows.front().number == 1) {
    const auto& header = sheet.rows.front().cells;
    has_proxy_column = header.size() > PROFILE_SHEET_COLUMNS &&
                       helpers::ascii_iequals(helpers::trim_whitespace(header[PROFILE_SHEET_COLUMNS].text), PROXY_COLUMN_HEADER);
  }
  ProfileRows result;
  result.count = sheet.last_row > 1 ? sheet.last_row - 1 : 0;
  if (result.count > MAX_IMPORT_ROWS)
    throw SheetError(fmt::format("the sheet has {} rows after the header, more than {}", result.count, MAX_IMPORT_ROWS));
  for (const SheetRow& row : sheet.rows) {
    if (row.number < 2) continue;  // the header row, whatever it holds
    ProfileTexts texts = profile_texts(row);
    if (!has_proxy_column) texts.proxy.clear();
    result.filled.emplace_back(row.number - 2, std::move(texts));
  }
  return result;
}

}  // namespace kiosdeck::spreadsheet
