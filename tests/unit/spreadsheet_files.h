#pragma once
// Real workbook files for the spreadsheet tests: made with libxlsxwriter as a user's tool would,
// zipped by hand from XML parts for shapes libxlsxwriter never writes, and converted by
// LibreOffice when it is installed.
#ifndef _WIN32
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <xlsxwriter.h>
#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/path_text.h"
#include "support/temp_dir.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace kiosdeck::spreadsheet::testing {

using kiosdeck::testing::read_file;
using kiosdeck::testing::TempDir;
using kiosdeck::testing::write_file;

// (part name, content) in archive order.
using Parts = std::vector<std::pair<std::string, std::string>>;

// A zip archive of `parts`, each compressed with `method`.
inline std::string zip_archive(const Parts& parts, zip_int32_t method = ZIP_CM_DEFLATE) {
  TempDir dir;
  const auto file = dir / "archive.zip";
  int error = 0;
  zip_t* archive = zip_open(kiosdeck::platform::path_text(file).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open failed");
  for (const auto& [name, content] : parts) {
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    const zip_int64_t index = source != nullptr ? zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      zip_source_free(source);
      zip_discard(archive);
      throw std::runtime_error("zip_file_add failed for " + name);
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method, 9);
  }
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    throw std::runtime_error("zip_close failed");
  }
  return read_file(file);
}

inline constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char* kPackageRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";

inline std::string relationship(const std::string& id, const std::string& role, const std::string& target) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + kRelNs + "/" + role + "\" Target=\"" + target + "\"/>";
}

inline std::string worksheet_xml(const std::string& sheet_data) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"") + kMainNs + "\"><sheetData>" + sheet_data +
         "</sheetData></worksheet>";
}

inline std::string shared_strings_xml(const std::vector<std::string>& items) {
  std::string xml = std::string("<sst xmlns=\"") + kMainNs + "\">";
  for (const auto& item : items) xml += "<si><t xml:space=\"preserve\">" + item + "</t></si>";
  return xml + "</sst>";
}

// What a hand-made workbook holds beyond its first sheet's cells.
struct WorkbookShape {
  std::optional<std::string> shared_strings;  // the sharedStrings part, when any
  std::optional<std::string> styles;          // the styles part, when any
  std::string workbook_pr;                    // e.g. "<workbookPr date1904=\"1\"/>"
  std::string book_views;                     // e.g. "<bookViews><workbookView activeTab=\"1\"/></bookViews>"
  std::vector<std::string> more_sheets;       // sheetData of further sheets
};

// The parts of a minimal workbook whose first sheet holds `sheet_data`.
inline Parts workbook_parts(const std::string& sheet_data, const WorkbookShape& shape = {}) {
  Parts parts;
  parts.emplace_back("[Content_Types].xml",
                     "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                     "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>");
  parts.emplace_back("_rels/.rels", std::string("<Relationships xmlns=\"") + kPackageRelNs + "\">" +
                                        relationship("rId1", "officeDocument", "xl/workbook.xml") + "</Relationships>");
  std::string sheets = "<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/>";
  std::string rels = relationship("rId1", "worksheet", "worksheets/sheet1.xml");
  for (std::size_t i = 0; i < shape.more_sheets.size(); ++i) {
    const std::string n = std::to_string(i + 2);
    sheets += "<sheet name=\"Sheet" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += relationship("rId" + n, "worksheet", "worksheets/sheet" + n + ".xml");
  }
  if (shape.shared_strings) rels += relationship("rId90", "sharedStrings", "sharedStrings.xml");
  if (shape.styles) rels += relationship("rId91", "styles", "styles.xml");
  parts.emplace_back("xl/workbook.xml", std::string("<workbook xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRelNs + "\">" +
                                            shape.workbook_pr + shape.book_views + "<sheets>" + sheets + "</sheets></workbook>");
  parts.emplace_back("xl/_rels/workbook.xml.rels", std::string("<Relationships xmlns=\"") + kPackageRelNs + "\">" + rels + "</Relationships>");
  parts.emplace_back("xl/worksheets/sheet1.xml", worksheet_xml(sheet_data));
  for (std::size_t i = 0; i < shape.more_sheets.size(); ++i)
    parts.emplace_back("xl/worksheets/sheet" + std::to_string(i + 2) + ".xml", worksheet_xml(shape.more_sheets[i]));
  if (shape.shared_strings) parts.emplace_back("xl/sharedStrings.xml", *shape.shared_strings);
  if (shape.styles) parts.emplace_back("xl/styles.xml", *shape.styles);
  return parts;
}

inline std::string hand_workbook(const std::string& sheet_data, const WorkbookShape& shape = {}) {
  return zip_archive(workbook_parts(sheet_data, shape));
}

// A workbook written by libxlsxwriter; `fill` writes into it.
inline std::string xlsxwriter_workbook(const std::function<void(lxw_workbook*)>& fill) {
  TempDir dir;
  const auto file = dir / "made.xlsx";
  lxw_workbook* workbook = workbook_new(kiosdeck::platform::path_text(file).c_str());
  if (workbook == nullptr) throw std::runtime_error("workbook_new failed");
  fill(workbook);
  if (workbook_close(workbook) != LXW_NO_ERROR) throw std::runtime_error("workbook_close failed");
  return read_file(file);
}

// One sheet of text rows, as a user would fill the import sheet; an empty text leaves the cell out.
inline std::string text_rows_workbook(const std::vector<std::vector<std::string>>& rows) {
  return xlsxwriter_workbook([&](lxw_workbook* workbook) {
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::size_t c = 0; c < rows[r].size(); ++c)
        if (!rows[r][c].empty())
          worksheet_write_string(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), rows[r][c].c_str(), nullptr);
  });
}

// Runs a program from an argument vector (no shell) and returns its exit status.
inline int run_program(const std::vector<std::string>& words) {
#ifdef _WIN32
  (void)words;
  return -1;  // LibreOffice runs on the Linux side only
#else
  std::vector<char*> argv;
  for (const auto& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

inline constexpr const char* kLibreOffice = "/usr/bin/libreoffice";

inline bool has_libreoffice() { return std::filesystem::exists(kLibreOffice); }

// Converts `input` with LibreOffice into `out_dir` (filter text as --convert-to takes it) and
// returns the converted file's bytes. `in_filter` sets the import filter (CSV options).
inline std::string libreoffice_convert(const std::filesystem::path& input, const std::string& to, const std::string& extension,
                                       const std::filesystem::path& out_dir, const std::string& in_filter = {}) {
  // Its own profile folder, so that the test never meets a user's running office or settings.
  const std::string profile = "-env:UserInstallation=file://" + (out_dir / "lo-profile").string();
  std::vector<std::string> words = {kLibreOffice, profile, "--headless", "--norestore", "--nolockcheck"};
  if (!in_filter.empty()) words.push_back("--infilter=" + in_filter);
  words.insert(words.end(), {"--convert-to", to, "--outdir", out_dir.string(), input.string()});
  if (run_program(words) != 0) throw std::runtime_error("LibreOffice failed to convert " + input.string());
  const auto output = out_dir / (input.stem().string() + "." + extension);
  if (!std::filesystem::exists(output)) throw std::runtime_error("LibreOffice wrote no " + output.string());
  return read_file(output);
}

// LibreOffice's CSV export of a workbook's active sheet as UTF-8, comma separated.
inline std::string libreoffice_csv(const std::string& xlsx_bytes) {
  TempDir dir;
  std::filesystem::create_directories(dir / "in");
  const auto input = dir / "in" / "book.xlsx";
  write_file(input, xlsx_bytes);
  return libreoffice_convert(input, "csv:Text - txt - csv (StarCalc):44,34,76,1", "csv", dir.path());
}

// A workbook saved by LibreOffice from CSV text (UTF-8, comma separated).
inline std::string libreoffice_xlsx_from_csv(const std::string& csv) {
  TempDir dir;
  std::filesystem::create_directories(dir / "in");
  const auto input = dir / "in" / "book.csv";
  write_file(input, csv);
  return libreoffice_convert(input, "xlsx:Calc MS Excel 2007 XML", "xlsx", dir.path(), "CSV:44,34,76,1");
}

// A workbook opened and saved again by LibreOffice.
inline std::string libreoffice_resave(const std::string& xlsx_bytes) {
  TempDir dir;
  std::filesystem::create_directories(dir / "in");
  const auto input = dir / "in" / "book.xlsx";
  write_file(input, xlsx_bytes);
  return libreoffice_convert(input, "xlsx:Calc MS Excel 2007 XML", "xlsx", dir.path());
}

}  // namespace kiosdeck::spreadsheet::testing
