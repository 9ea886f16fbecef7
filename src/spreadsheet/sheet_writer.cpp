#include "spreadsheet/sheet_writer.h"

#include <xlsxwriter.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include <fmt/format.h>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/path_text.h"
#include "prettylog/logger.h"
#include "spreadsheet/read_limits.h"
#include "spreadsheet/string_item.h"
#include "spreadsheet/utf8_text.h"

namespace kiosdeck::spreadsheet {
namespace {

// Frees a workbook abandoned on an error path; the normal path hands it to workbook_close().
struct WorkbookFree {
  void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};

void check(lxw_error error, std::string_view what) {
  if (error != LXW_NO_ERROR) throw std::runtime_error(fmt::format("cannot {}: {}", what, lxw_strerror(error)));
}

std::string read_whole_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the written workbook " + file.string());
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read the written workbook " + file.string());
  return bytes;
}

}  // namespace

std::string write_text_workbook(std::string_view sheet_name, const std::vector<std::vector<std::string>>& rows,
                                const std::vector<double>& column_widths) {
  if (rows.size() > LXW_ROW_MAX) throw std::length_error(fmt::format("{} rows do not fit in one sheet", rows.size()));

  const std::filesystem::path folder = platform::temp_folder();
  // The writer library can only write workbooks to a named file.
  const platform::TempFile output(folder, "kiosdeck-", ".xlsx");
  // The library keeps its own working files too; they belong in the same folder.
  std::string tmpdir = platform::path_text(folder);
  lxw_workbook_options options{};
  options.constant_memory = LXW_FALSE;
  options.tmpdir = tmpdir.data();
  options.use_zip64 = LXW_FALSE;

  std::unique_ptr<lxw_workbook, WorkbookFree> workbook(workbook_new_opt(platform::path_text(output.path()).c_str(), &options));
  if (!workbook) throw std::runtime_error("cannot start a workbook");
  const std::string name(sheet_name);
  lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), name.c_str());
  if (sheet == nullptr) throw std::runtime_error(fmt::format("cannot add the worksheet {}", name));
  for (std::size_t column = 0; column < column_widths.size(); ++column)
    check(worksheet_set_column(sheet, static_cast<lxw_col_t>(column), static_cast<lxw_col_t>(column), column_widths[column], nullptr),
          "set a column width");

  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const std::string& raw = rows[r][c];
      if (raw.empty()) continue;
      bool cut = false;
      const std::string text = to_valid_utf8(escape_xstring_lookalikes(raw), MAX_CELL_TEXT, &cut);
      if (cut)
        prettylog::root().warning("Spreadsheet cell {}:{} cut to {} characters", r + 1, c + 1, MAX_CELL_TEXT);
      // write_string always makes a string cell; nothing in the text is read as a formula.
      check(worksheet_write_string(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), text.c_str(), nullptr),
            "write a cell");
    }
  }

  // workbook_close() writes the file and frees the workbook whatever it returns.
  const lxw_error closed = workbook_close(workbook.release());
  check(closed, "write the workbook");
  return read_whole_file(output.path());
}

}  // namespace kiosdeck::spreadsheet
