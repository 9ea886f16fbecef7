/*
 * Finds the parts needed to read a workbook's active sheet. The package relationships lead to the
 * workbook part. Its workbookPr, first workbookView and sheets list give the 1904 flag and the
 * active tab's relationship id. The workbook part's own relationships then turn that id into the
 * sheet part, the shared strings part and the styles part.
 */
#include "spreadsheet/workbook_layout.h"

#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "spreadsheet/package_parts.h"
#include "spreadsheet/sheet_error.h"
#include "spreadsheet/xml_part.h"
#include "ziparchive/zip_archive.h"

namespace kiosdeck::spreadsheet {
namespace {

// A missing attribute has an empty value, so it reads as false.
bool is_true(pugi::xml_attribute attribute) {
  const std::string_view value = attribute.value();
  return value == "1" || value == "true";
}

// An empty string when no relationship has the role; callers treat that as the part being absent.
std::string part_of_role(const std::vector<Relationship>& relationships, std::string_view role) {
  const Relationship* relationship = find_by_role(relationships, role);
  return relationship != nullptr ? relationship->target : std::string{};
}

}  // namespace

WorkbookLayout read_workbook_layout(ziparchive::ZipArchive& archive) {
  const auto package = read_relationships(archive, "");
  std::string workbook_part = part_of_role(package, "officeDocument");
  // Falls back to the usual path when the package relationships name no workbook.
  if (workbook_part.empty()) workbook_part = "xl/workbook.xml";
  auto bytes = archive.read(workbook_part);
  if (!bytes) throw SheetError("the archive holds no workbook");
  const XmlPart workbook(std::move(*bytes), workbook_part);
  if (!is_named(workbook.root(), "workbook")) throw SheetError(fmt::format("{} is not a workbook", printable_name(workbook_part)));

  WorkbookLayout layout;
  layout.date1904 = is_true(child_named(workbook.root(), "workbookPr").attribute("date1904"));

  const auto view = child_named(child_named(workbook.root(), "bookViews"), "workbookView");
  const auto active_attribute = view.attribute("activeTab");
  // A negative activeTab is kept as it is, so the range check below rejects it.
  const long long active = active_attribute ? active_attribute.as_llong(-1) : 0;

  std::vector<std::string> sheet_ids;
  const auto sheets = child_named(workbook.root(), "sheets");
  for (auto sheet = sheets.first_child(); sheet; sheet = sheet.next_sibling())
    if (is_named(sheet, "sheet")) sheet_ids.emplace_back(attribute_named(sheet, "id").value());
  // The negative case is tested first so that the unsigned cast cannot turn -1 into a huge index;
  // with three sheets, activeTab 3 fails because 3 >= 3.
  if (active < 0 || static_cast<unsigned long long>(active) >= sheet_ids.size())
    throw SheetError(fmt::format("the active tab {} names none of the workbook's {} sheets", active, sheet_ids.size()));

  // These are the workbook part's relationships, not the package's: sheet ids from the workbook
  // resolve only here.
  const auto relationships = read_relationships(archive, workbook_part);
  const Relationship* sheet = find_by_id(relationships, sheet_ids[static_cast<std::size_t>(active)]);
  if (sheet == nullptr || sheet->target.empty()) throw SheetError("the active sheet has no part");
  if (!has_role(*sheet, "worksheet")) throw SheetError("the active sheet is not a worksheet");
  layout.active_sheet_part = sheet->target;
  layout.shared_strings_part = part_of_role(relationships, "sharedStrings");
  layout.styles_part = part_of_role(relationships, "styles");
  return layout;
}

}  // namespace kiosdeck::spreadsheet
