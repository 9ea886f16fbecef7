#include "spreadsheet/sheet_reader.h"

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "spreadsheet/cell_styles.h"
#include "spreadsheet/shared_strings.h"
#include "spreadsheet/sheet_error.h"
#include "spreadsheet/workbook_layout.h"
#include "spreadsheet/worksheet_cells.h"
#include "spreadsheet/xml_part.h"
#include "spreadsheet/read_limits.h"
#include "ziparchive/zip_archive.h"
#include "ziparchive/zip_error.h"

namespace kiosdeck::spreadsheet {
namespace {

// A part the workbook names must be in the archive; a workbook that points at nothing is damaged.
std::string required_part(ziparchive::ZipArchive& archive, const std::string& part) {
  auto bytes = archive.read(part);
  if (!bytes) throw SheetError(fmt::format("the workbook names the part {}, which the archive lacks", printable_name(part)));
  return std::move(*bytes);
}

SheetRows read_sheet(std::string_view xlsx_bytes, std::size_t columns) {
  auto archive = ziparchive::ZipArchive::open_bytes(xlsx_bytes, UPLOAD_UNPACK_LIMITS);
  const WorkbookLayout layout = read_workbook_layout(archive);

  std::optional<std::vector<std::string>> shared_strings;
  if (!layout.shared_strings_part.empty()) {
    const XmlPart table(required_part(archive, layout.shared_strings_part), layout.shared_strings_part);
    shared_strings = read_shared_strings(table.root());
  }

  // Styles only tell dates from numbers; a workbook without them simply has no dates.
  CellStyles styles;
  if (!layout.styles_part.empty()) {
    if (auto bytes = archive.read(layout.styles_part)) {
      const XmlPart style_sheet(std::move(*bytes), layout.styles_part);
      styles = CellStyles(style_sheet.root());
    }
  }

  const XmlPart sheet(required_part(archive, layout.active_sheet_part), layout.active_sheet_part);
  const CellContext context{shared_strings ? &*shared_strings : nullptr, &styles, layout.date1904};
  return read_worksheet_cells(sheet.root(), context, columns);
}

}  // namespace

SheetRows read_active_sheet(std::string_view xlsx_bytes, std::size_t columns) {
  // An archive that cannot be read is a workbook that cannot be read.
  try {
    return read_sheet(xlsx_bytes, columns);
  } catch (const ziparchive::ZipError& error) {
    throw SheetError(error.what());
  }
}

}  // namespace kiosdeck::spreadsheet
