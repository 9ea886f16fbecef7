// Reading the active sheet of real workbooks: written by libxlsxwriter, and zipped by hand from XML
// for the shapes other tools write; every kind of broken or oversized upload is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "spreadsheet/read_limits.h"
#include "spreadsheet/sheet_error.h"
#include "spreadsheet/sheet_reader.h"
#include "unit/spreadsheet_files.h"

namespace kiosdeck::spreadsheet {
namespace {

using namespace testing;

// Rows 1 to last_row, columns A to D, as texts; the compact form of what a sheet gave.
std::vector<std::vector<std::string>> dense(const SheetRows& sheet) {
  std::vector<std::vector<std::string>> out(sheet.last_row, std::vector<std::string>(4));
  for (const auto& row : sheet.rows)
    for (std::size_t c = 0; c < row.cells.size(); ++c) out.at(row.number - 1).at(c) = row.cells[c].text;
  return out;
}

const Cell& cell_at(const SheetRows& sheet, std::uint32_t row, std::size_t column) {
  for (const auto& r : sheet.rows)
    if (r.number == row) return r.cells.at(column);
  static const Cell empty;
  return empty;
}

std::string inline_text(const std::string& ref, const std::string& text) {
  return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + text + "</t></is></c>";
}

TEST(SheetReader, ReadsEveryValueKindOfAWorkbookWrittenByAnotherTool) {
  const std::string bytes = xlsxwriter_workbook([](lxw_workbook* workbook) {
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Data");
    lxw_format* date = workbook_add_format(workbook);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format* date_time = workbook_add_format(workbook);
    format_set_num_format(date_time, "dd/mm/yyyy hh:mm:ss");
    lxw_format* time = workbook_add_format(workbook);
    format_set_num_format(time, "hh:mm:ss");
    worksheet_write_string(sheet, 0, 0, "Toko \xC3\xA9l\xC3\xA9gant", nullptr);
    worksheet_write_number(sheet, 0, 1, 81234567890.0, nullptr);
    worksheet_write_number(sheet, 0, 2, 1.5, nullptr);
    worksheet_write_number(sheet, 0, 3, 0, nullptr);
    worksheet_write_boolean(sheet, 1, 0, 1, nullptr);
    worksheet_write_boolean(sheet, 1, 1, 0, nullptr);
    worksheet_write_formula_num(sheet, 1, 2, "=1+2", nullptr, 3);
    worksheet_write_formula_str(sheet, 1, 3, "=\"a\"&\"b\"", nullptr, "ab");
    lxw_datetime day = {2021, 9, 14, 0, 0, 0};
    lxw_datetime moment = {2021, 9, 14, 8, 30, 5};
    lxw_datetime clock = {0, 0, 0, 8, 30, 5};
    worksheet_write_datetime(sheet, 2, 0, &day, date);
    worksheet_write_datetime(sheet, 2, 1, &moment, date_time);
    worksheet_write_datetime(sheet, 2, 2, &clock, time);
    worksheet_write_number(sheet, 2, 3, -0.25, nullptr);
    worksheet_write_string(sheet, 5, 5, "beyond D decides the last row only", nullptr);
  });

  const SheetRows sheet = read_active_sheet(bytes, 4);
  EXPECT_EQ(sheet.last_row, 6u);
  const std::vector<std::vector<std::string>> expected = {
      {"Toko \xC3\xA9l\xC3\xA9gant", "81234567890", "1.5", "0"},
      {"TRUE", "FALSE", "3", "ab"},
      {"2021-09-14", "2021-09-14T08:30:05", "08:30:05", "-0.25"},
      {"", "", "", ""},
      {"", "", "", ""},
      {"", "", "", ""},
  };
  EXPECT_EQ(dense(sheet), expected);
  EXPECT_EQ(sheet.rows.size(), 3u) << "rows without a value in A to D are not listed";

  EXPECT_EQ(cell_at(sheet, 1, 0).kind, CellKind::text);
  EXPECT_EQ(cell_at(sheet, 1, 1).kind, CellKind::number);
  EXPECT_TRUE(cell_at(sheet, 1, 3).is_zero_or_false());
  EXPECT_EQ(cell_at(sheet, 2, 0).kind, CellKind::boolean);
  EXPECT_FALSE(cell_at(sheet, 2, 0).is_zero_or_false());
  EXPECT_TRUE(cell_at(sheet, 2, 1).is_zero_or_false());
  EXPECT_EQ(cell_at(sheet, 2, 2).kind, CellKind::number) << "a formula gives its last computed value";
  EXPECT_EQ(cell_at(sheet, 2, 3).kind, CellKind::text);
  EXPECT_EQ(cell_at(sheet, 3, 0).kind, CellKind::date);
}

TEST(SheetReader, TheActiveTabDecidesTheSheet) {
  const std::string bytes = xlsxwriter_workbook([](lxw_workbook* workbook) {
    lxw_worksheet* first = workbook_add_worksheet(workbook, "First");
    lxw_worksheet* second = workbook_add_worksheet(workbook, "Second");
    lxw_worksheet* third = workbook_add_worksheet(workbook, "Third");
    worksheet_write_string(first, 0, 0, "first", nullptr);
    worksheet_write_string(second, 0, 0, "second", nullptr);
    worksheet_write_string(third, 0, 0, "third", nullptr);
    worksheet_activate(second);
    worksheet_hide(first);
  });
  EXPECT_EQ(dense(read_active_sheet(bytes, 4)), (std::vector<std::vector<std::string>>{{"second", "", "", ""}}));
}

struct ShapeCase {
  const char* name;
  std::string bytes;
  std::vector<std::vector<std::string>> rows;
};

std::string styles_xml() {
  return std::string("<styleSheet xmlns=\"") + kMainNs +
         "\"><numFmts count=\"3\"><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/>"
         "<numFmt numFmtId=\"165\" formatCode=\"[h]:mm:ss\"/><numFmt numFmtId=\"166\" formatCode=\"&quot;day&quot; 0.00\"/></numFmts>"
         "<cellXfs count=\"5\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/><xf numFmtId=\"166\"/>"
         "<xf numFmtId=\"14\"/></cellXfs></styleSheet>";
}

WorkbookShape with_shared_strings(std::string table) {
  WorkbookShape shape;
  shape.shared_strings = std::move(table);
  return shape;
}

WorkbookShape with_styles(std::string workbook_pr = "") {
  WorkbookShape shape;
  shape.styles = styles_xml();
  shape.workbook_pr = std::move(workbook_pr);
  return shape;
}

WorkbookShape with_views(std::string book_views, std::vector<std::string> more_sheets = {}) {
  WorkbookShape shape;
  shape.book_views = std::move(book_views);
  shape.more_sheets = std::move(more_sheets);
  return shape;
}

Parts prefixed_workbook_without_package_rels() {
  Parts parts = workbook_parts("");
  std::erase_if(parts, [](const auto& part) { return part.first == "_rels/.rels"; });
  for (auto& [name, content] : parts) {
    if (name == "xl/_rels/workbook.xml.rels")
      content = std::string("<Relationships xmlns=\"") + kPackageRelNs + "\">" +
                relationship("rId1", "worksheet", "/xl/worksheets/sheet1.xml") + "</Relationships>";
    if (name == "xl/worksheets/sheet1.xml")
      content = std::string("<x:worksheet xmlns:x=\"") + kMainNs +
                "\"><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t>px</x:t></x:is></x:c>"
                "<x:c r=\"B1\"><x:v>7</x:v></x:c></x:row></x:sheetData></x:worksheet>";
  }
  return parts;
}

std::vector<ShapeCase> shape_cases() {
  std::vector<ShapeCase> cases;
  cases.push_back({"inline strings, runs, phonetic hints, escapes and a lone blank",
                   hand_workbook("<row r=\"1\">" + inline_text("A1", "plain") +
                                 "<c r=\"B1\" t=\"inlineStr\"><is><r><t>ri</t></r><r><rPr><b/></rPr><t>ch</t></r>"
                                 "<rPh sb=\"0\" eb=\"1\"><t>hint</t></rPh></is></c>" +
                                 inline_text("C1", "a_x000D_b_x005F_x0041_") + inline_text("D1", " ") + "</row>"),
                   {{"plain", "rich", "a\rb_x0041_", " "}}});
  cases.push_back({"cells and rows without references follow the previous one",
                   hand_workbook("<row><c t=\"inlineStr\"><is><t>a</t></is></c><c><v>2</v></c></row>"
                                 "<row><c r=\"C2\"><v>3</v></c><c><v>4</v></c><c><v>5</v></c></row>"),
                   {{"a", "2", "", ""}, {"", "", "3", "4"}}});
  cases.push_back({"formula texts, errors, ISO dates and a formula never computed",
                   hand_workbook("<row r=\"1\"><c r=\"A1\" t=\"str\"><f>B2&amp;\"x\"</f><v>yx</v></c>"
                                 "<c r=\"B1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c><c r=\"C1\" t=\"d\"><v>2021-09-14T00:00:00</v></c>"
                                 "<c r=\"D1\"><f>SUM(X1)</f></c></row>"),
                   {{"yx", "#DIV/0!", "2021-09-14T00:00:00", ""}}});
  cases.push_back({"shared strings, plain and in runs",
                   hand_workbook("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\" t=\"s\"><v>0</v></c></row>",
                                 with_shared_strings(std::string("<sst xmlns=\"") + kMainNs +
                                                     "\"><si><t>zero</t></si><si><r><t>o</t></r><r><t>ne</t></r></si></sst>")),
                   {{"one", "zero", "", ""}}});
  cases.push_back({"date, elapsed time, quoted letters and built-in date formats",
                   hand_workbook("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>44453</v></c><c r=\"B1\" s=\"2\"><v>0.5</v></c>"
                                 "<c r=\"C1\" s=\"3\"><v>5</v></c><c r=\"D1\" s=\"4\"><v>44453.75</v></c></row>",
                                 with_styles()),
                   {{"2021-09-14", "12:00:00", "5", "2021-09-14T18:00:00"}}});
  cases.push_back({"date-formatted numbers no calendar holds show as numbers",
                   hand_workbook("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>-3</v></c><c r=\"B1\" s=\"1\"><v>" + std::string(400, '9') +
                                     "</v></c><c r=\"C1\" s=\"1\"><v>3000000</v></c></row>",
                                 with_styles()),
                   {{"-3", std::string(400, '9'), "3000000", ""}}});
  cases.push_back({"a workbook counting days from 1904",
                   hand_workbook("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>0</v></c><c r=\"B1\" s=\"1\"><v>1462</v></c></row>",
                                 with_styles("<workbookPr date1904=\"1\"/>")),
                   {{"1904-01-01", "1908-01-02", "", ""}}});
  cases.push_back({"the active tab among several sheets",
                   hand_workbook("<row r=\"1\">" + inline_text("A1", "one") + "</row>",
                                 with_views("<bookViews><workbookView activeTab=\"2\"/></bookViews>",
                                            {"<row r=\"1\">" + inline_text("A1", "two") + "</row>",
                                             "<row r=\"2\">" + inline_text("B2", "three") + "</row>"})),
                   {{"", "", "", ""}, {"", "three", "", ""}}});
  cases.push_back({"rows out of order",
                   hand_workbook("<row r=\"3\">" + inline_text("A3", "c") + "</row><row r=\"2\">" + inline_text("A2", "b") + "</row>"),
                   {{"", "", "", ""}, {"b", "", "", ""}, {"c", "", "", ""}}});
  cases.push_back({"prefixed elements, an absolute target and no package relationships",
                   zip_archive(prefixed_workbook_without_package_rels()), {{"px", "7", "", ""}}});
  cases.push_back({"entries stored without compression",
                   zip_archive(workbook_parts("<row r=\"1\">" + inline_text("A1", "stored") + "</row>"), ZIP_CM_STORE),
                   {{"stored", "", "", ""}}});
  cases.push_back({"a sheet without cells", hand_workbook(""), {}});
  cases.push_back({"an empty styled cell after D still ends the sheet there",
                   hand_workbook("<row r=\"1\">" + inline_text("A1", "h") + "</row><row r=\"3\"><c r=\"E3\" s=\"1\"/></row>"),
                   {{"h", "", "", ""}, {"", "", "", ""}, {"", "", "", ""}}});
  return cases;
}

TEST(SheetReader, ReadsTheShapesOtherWritersUse) {
  for (const auto& c : shape_cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dense(read_active_sheet(c.bytes, 4)), c.rows);
  }
}

Parts replace_part(Parts parts, const std::string& name, const std::string& content) {
  for (auto& part : parts)
    if (part.first == name) part.second = content;
  return parts;
}

Parts without_part(Parts parts, const std::string& name) {
  std::erase_if(parts, [&](const auto& part) { return part.first == name; });
  return parts;
}

struct RefusedCase {
  const char* name;
  std::string bytes;
  const char* reason;  // a fragment of the error text, which the log records
};

// The error text of a refused reading (empty, and a test failure, when it was read).
std::string refusal(const std::string& bytes) {
  try {
    read_active_sheet(bytes, 4);
  } catch (const SheetError& error) {
    return error.what();
  }
  ADD_FAILURE() << "the workbook was read";
  return {};
}

std::vector<RefusedCase> refused_cases() {
  const std::string one_cell = "<row r=\"1\">" + inline_text("A1", "x") + "</row>";
  std::vector<RefusedCase> cases;
  cases.push_back({"an empty upload", "", "no workbook"});
  cases.push_back({"text that is no zip archive", "Profile Name,Profile Type,Username,Password\n", "not a zip archive"});
  cases.push_back({"a zip archive without a workbook", zip_archive({{"notes.txt", "hello"}}), "no workbook"});
  cases.push_back({"a workbook part that is broken XML",
                   zip_archive(replace_part(workbook_parts(one_cell), "xl/workbook.xml", "<workbook><sheets>")), "not well-formed XML"});
  cases.push_back({"a workbook part that is no workbook",
                   zip_archive(replace_part(workbook_parts(one_cell), "xl/workbook.xml", "<other/>")), "is not a workbook"});
  cases.push_back({"a sheet part that is broken XML",
                   zip_archive(replace_part(workbook_parts(one_cell), "xl/worksheets/sheet1.xml", "<worksheet><sheetData><row>")), "not well-formed XML"});
  cases.push_back({"a sheet part the workbook names but the archive lacks",
                   zip_archive(without_part(workbook_parts(one_cell), "xl/worksheets/sheet1.xml")), "which the archive lacks"});
  cases.push_back({"a shared string in a workbook without shared strings",
                   hand_workbook("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"), "the workbook has none"});
  cases.push_back({"a shared string beyond the table",
                   hand_workbook("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row>", with_shared_strings(shared_strings_xml({"a"}))), "shared string 5 of 1"});
  cases.push_back({"a shared string index that is no number",
                   hand_workbook("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>x</v></c></row>", with_shared_strings(shared_strings_xml({"a"}))), "holds no index"});
  cases.push_back({"shared strings the workbook names but the archive lacks",
                   zip_archive(without_part(workbook_parts(one_cell, with_shared_strings(shared_strings_xml({"a"}))), "xl/sharedStrings.xml")), "which the archive lacks"});
  cases.push_back({"shared strings that are broken XML",
                   hand_workbook(one_cell, with_shared_strings("<sst><si><t>a</si></sst>")), "not well-formed XML"});
  cases.push_back({"a cell below the last row of a sheet", hand_workbook("<row r=\"1\"><c r=\"A1048577\"><v>1</v></c></row>"), "outside the sheet"});
  cases.push_back({"a cell right of the last column", hand_workbook("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>"), "outside the sheet"});
  cases.push_back({"a malformed cell reference", hand_workbook("<row r=\"1\"><c r=\"1A\"><v>1</v></c></row>"), "malformed"});
  cases.push_back({"row number zero", hand_workbook("<row r=\"0\"><c><v>1</v></c></row>"), "row number"});
  cases.push_back({"an active tab that names no sheet",
                   hand_workbook(one_cell, with_views("<bookViews><workbookView activeTab=\"3\"/></bookViews>")), "names none of"});
  cases.push_back({"an active chart sheet",
                   zip_archive(replace_part(workbook_parts(one_cell), "xl/_rels/workbook.xml.rels",
                                            std::string("<Relationships xmlns=\"") + kPackageRelNs + "\">" +
                                                relationship("rId1", "chartsheet", "chartsheets/sheet1.xml") + "</Relationships>")), "not a worksheet"});
  cases.push_back({"a number cell without a number", hand_workbook("<row r=\"1\"><c r=\"A1\"><v>12abc</v></c></row>"), "holds no number"});
  cases.push_back({"a boolean that is neither 0 nor 1", hand_workbook("<row r=\"1\"><c r=\"A1\" t=\"b\"><v>2</v></c></row>"), "neither 0 nor 1"});
  cases.push_back({"an unknown cell type", hand_workbook("<row r=\"1\"><c r=\"A1\" t=\"x\"><v>1</v></c></row>"), "unknown type"});
  cases.push_back({"an inline text that is not UTF-8", hand_workbook("<row r=\"1\">" + inline_text("A1", "\xC3\x28") + "</row>"), "not valid UTF-8"});
  cases.push_back({"a shared text that is not UTF-8",
                   hand_workbook("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>", with_shared_strings(shared_strings_xml({"ok\xFF"}))), "not valid UTF-8"});
  return cases;
}

TEST(SheetReader, RefusesWhatIsNoReadableWorkbook) {
  for (const auto& c : refused_cases()) {
    SCOPED_TRACE(c.name);
    const std::string reason = refusal(c.bytes);
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
  }
}

// The uncompressed size an archive declares for `name`, rewritten in its local and central
// headers: what a crafted archive does to slip past a check of declared sizes.
std::string with_declared_size(std::string bytes, const std::string& name, std::uint32_t size) {
  auto put32 = [&](std::size_t at) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xFF);
  };
  int patched = 0;
  for (std::size_t at = 0; at + 46 + name.size() <= bytes.size(); ++at) {
    if (bytes.compare(at, 4, "PK\x03\x04") == 0 && bytes.compare(at + 30, name.size(), name) == 0) put32(at + 22), ++patched;
    if (bytes.compare(at, 4, "PK\x01\x02") == 0 && bytes.compare(at + 46, name.size(), name) == 0) put32(at + 24), ++patched;
  }
  if (patched != 2) throw std::runtime_error("entry headers not found");
  return bytes;
}

TEST(SheetReader, RefusesArchivesBeyondTheUnpackingLimits) {
  // A zip bomb: a few hundred kilobytes that would unpack beyond the budget.
  const std::string huge(static_cast<std::size_t>(MAX_UNPACKED_BYTES) + 1, ' ');
  const std::string bomb = zip_archive(workbook_parts("<row r=\"1\">" + inline_text("A1", "x") + "</row>" + "<!--" + huge + "-->"));
  EXPECT_LT(bomb.size(), std::size_t{1} << 20);
  EXPECT_NE(refusal(bomb).find("unpacks to more than"), std::string::npos);

  // The same bytes spread over many entries are summed.
  Parts spread = workbook_parts("");
  for (int i = 0; i < 5; ++i) spread.emplace_back("xl/media/blank" + std::to_string(i) + ".bin", std::string(14u << 20, '\0'));
  EXPECT_NE(refusal(zip_archive(spread)).find("unpacks to more than"), std::string::npos);

  Parts crowded = workbook_parts("");
  for (std::uint64_t i = 0; i <= MAX_ARCHIVE_ENTRIES; ++i) crowded.emplace_back("x/" + std::to_string(i), "");
  EXPECT_NE(refusal(zip_archive(crowded, ZIP_CM_STORE)).find("entries, more than"), std::string::npos);

  // A sheet that claims to be small but unpacks to more.
  std::string filler;
  for (int i = 0; i < 20000; ++i) filler += "<row r=\"" + std::to_string(i + 1) + "\"/>";
  const std::string lying = with_declared_size(hand_workbook(filler), "xl/worksheets/sheet1.xml", 100);
  EXPECT_NE(refusal(lying).find("beyond its declared size"), std::string::npos);

  // Within the byte budget, but more markup than a tree can hold cheaply.
  std::string cells;
  cells.reserve(MAX_XML_MARKUP * 4 + 16);
  for (std::size_t i = 0; i <= MAX_XML_MARKUP; ++i) cells += "<c/>";
  EXPECT_NE(refusal(hand_workbook("<row r=\"1\">" + cells + "</row>")).find("tags"), std::string::npos);
}

TEST(SheetReader, ReadsALargeSheetWithinTheLimits) {
  std::string rows;
  for (int r = 1; r <= 20000; ++r)
    rows += "<row r=\"" + std::to_string(r) + "\">" + inline_text("A" + std::to_string(r), "name " + std::to_string(r)) +
            "<c r=\"C" + std::to_string(r) + "\"><v>" + std::to_string(81234500000LL + r) + "</v></c></row>";
  const SheetRows sheet = read_active_sheet(hand_workbook(rows), 4);
  ASSERT_EQ(sheet.last_row, 20000u);
  ASSERT_EQ(sheet.rows.size(), 20000u);
  EXPECT_EQ(sheet.rows.back().cells[0].text, "name 20000");
  EXPECT_EQ(sheet.rows.back().cells[2].text, "81234520000");
}

}  // namespace
}  // namespace kiosdeck::spreadsheet
