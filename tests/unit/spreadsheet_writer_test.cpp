// Workbooks we write: every cell a text cell, read back unchanged by our reader and by LibreOffice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "spreadsheet/read_limits.h"
#include "spreadsheet/sheet_reader.h"
#include "spreadsheet/sheet_writer.h"
#include "unit/spreadsheet_files.h"
#include "ziparchive/zip_archive.h"

namespace kiosdeck::spreadsheet {
namespace {

using namespace testing;

// Texts a user may have typed that a spreadsheet would otherwise take for formulas or numbers.
const std::vector<std::string> kTrickyTexts = {
    "=1+1", "+62 812 3456", "-5", "@SUM(A1:A2)", "=HYPERLINK(\"http://example.com\",\"x\")", "81234567890", "007",
    "Toko \xC3\xA9l\xC3\xA9gant", "ab_x0041_", "tab\there", "TRUE"};

std::vector<std::string> first_column(const SheetRows& sheet) {
  std::vector<std::string> out;
  for (const auto& row : sheet.rows) out.push_back(row.cells.at(0).text);
  return out;
}

TEST(SheetWriter, EveryTextStaysATextCell) {
  std::vector<std::vector<std::string>> rows;
  for (const auto& text : kTrickyTexts) rows.push_back({text});
  const std::string bytes = write_text_workbook("Profiles", rows);

  const SheetRows sheet = read_active_sheet(bytes, 4);
  EXPECT_EQ(first_column(sheet), kTrickyTexts);
  for (const auto& row : sheet.rows) EXPECT_EQ(row.cells[0].kind, CellKind::text) << row.cells[0].text;

  auto archive = ziparchive::ZipArchive::open_bytes(bytes, UPLOAD_UNPACK_LIMITS);
  const auto sheet_xml = archive.read("xl/worksheets/sheet1.xml");
  ASSERT_TRUE(sheet_xml);
  EXPECT_EQ(sheet_xml->find("<f>"), std::string::npos) << "no cell may hold a formula";
  EXPECT_NE(archive.read("xl/workbook.xml")->find("name=\"Profiles\""), std::string::npos);
}

TEST(SheetWriter, AnyStoredTextStillGivesAWorkbook) {
  const std::string long_text(MAX_CELL_TEXT + 100, 'x');
  const std::vector<std::vector<std::string>> rows = {
      {"bad \xFF bytes", "control \x01 char", long_text, ""},
      {"", "", "", "last"},
  };
  const SheetRows sheet = read_active_sheet(write_text_workbook("Profiles", rows), 4);
  ASSERT_EQ(sheet.last_row, 2u);
  EXPECT_EQ(sheet.rows[0].cells[0].text, "bad \xEF\xBF\xBD bytes");
  EXPECT_EQ(sheet.rows[0].cells[1].text, "control \x01 char");
  EXPECT_EQ(sheet.rows[0].cells[2].text, std::string(MAX_CELL_TEXT, 'x'));
  EXPECT_EQ(sheet.rows[0].cells[3].kind, CellKind::empty);
  EXPECT_EQ(sheet.rows[1].cells[3].text, "last");
}

TEST(SheetWriter, LibreOfficeOpensTheWorkbookAndSeesTheTexts) {
  if (!has_libreoffice()) GTEST_SKIP() << "LibreOffice is not installed";
  std::vector<std::vector<std::string>> rows = {{"Profile Name", "Profile Type", "Username", "Password"}};
  for (const auto& text : kTrickyTexts)
    if (text.find('\t') == std::string::npos && text.find('"') == std::string::npos) rows.push_back({text, "shopee", "", ""});
  const std::string csv = libreoffice_csv(write_text_workbook("Profiles", rows));

  // LibreOffice quotes the cells it holds as text; a number or a formula result would be bare.
  const auto field = [](const std::string& text) { return text.empty() ? text : "\"" + text + "\""; };
  std::string expected;
  for (const auto& row : rows) expected += field(row[0]) + "," + field(row[1]) + "," + field(row[2]) + "," + field(row[3]) + "\n";
  EXPECT_EQ(csv, expected);
}

}  // namespace
}  // namespace kiosdeck::spreadsheet
