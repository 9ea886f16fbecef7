/*
 * Works out whether a cell format shows its number as a date or a time. The constructor first
 * reads the custom number formats, judging each code by its first section. It then walks the cell
 * formats in order, so position i answers for a cell whose style index is i. Each cell format
 * takes its custom shape when its number format id was declared, else the built-in table's.
 */
#include "spreadsheet/cell_styles.h"

#include <cctype>
#include <map>
#include <string>

#include "spreadsheet/xml_part.h"

namespace kiosdeck::spreadsheet {

std::optional<DateShape> builtin_format_shape(unsigned id) {
  if ((id >= 14 && id <= 17) || id == 22) return DateShape::date;
  if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47)) return DateShape::time;
  return std::nullopt;
}

std::optional<DateShape> format_code_shape(std::string_view code) {
  bool date_letter = false;  // d or y
  bool time_letter = false;  // h or s
  bool month_letter = false; // m: month, or minutes next to h and s
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == ';') break;  // the first section decides
    if (c == '"') {  // literal text
      const auto end = code.find('"', i + 1);
      if (end == std::string_view::npos) break;
      i = end;
      continue;
    }
    if (c == '\\' || c == '_' || c == '*') {  // escaped, spacing and fill characters
      ++i;
      continue;
    }
    if (c == '[') {  // colour, condition or locale, except the elapsed-time [h] [mm] [ss]
      const auto end = code.find(']', i + 1);
      if (end == std::string_view::npos) break;
      const std::string_view inside = code.substr(i + 1, end - i - 1);
      // Only brackets holding nothing but h, m and s mark elapsed time: "[h]:mm" is a time, while
      // "[Red]0.00" changes nothing.
      if (!inside.empty() && inside.find_first_not_of("hHmMsS") == std::string_view::npos) time_letter = true;
      i = end;
      continue;
    }
    switch (std::tolower(static_cast<unsigned char>(c))) {
      case 'd': case 'y': date_letter = true; break;
      case 'h': case 's': time_letter = true; break;
      case 'm': month_letter = true; break;
      default: break;
    }
  }
  // A date letter outranks a time letter, so "yyyy-mm-dd hh:mm" is a date; a lone m, as in "mmm",
  // also counts as a date, while "mm:ss" is a time.
  if (date_letter) return DateShape::date;
  if (time_letter) return DateShape::time;
  if (month_letter) return DateShape::date;
  return std::nullopt;
}

CellStyles::CellStyles(pugi::xml_node style_sheet) {
  std::map<unsigned, std::optional<DateShape>> custom;
  if (const auto formats = child_named(style_sheet, "numFmts")) {
    for (auto format = formats.first_child(); format; format = format.next_sibling()) {
      if (!is_named(format, "numFmt")) continue;
      // A repeated numFmtId keeps the last code read; a missing id attribute reads as 0.
      custom[format.attribute("numFmtId").as_uint()] = format_code_shape(format.attribute("formatCode").value());
    }
  }
  if (const auto cell_formats = child_named(style_sheet, "cellXfs")) {
    for (auto xf = cell_formats.first_child(); xf; xf = xf.next_sibling()) {
      if (!is_named(xf, "xf")) continue;
      const unsigned id = xf.attribute("numFmtId").as_uint();
      const auto found = custom.find(id);
      shapes_.push_back(found != custom.end() ? found->second : builtin_format_shape(id));
    }
  }
}

std::optional<DateShape> CellStyles::date_shape(std::size_t index) const {
  return index < shapes_.size() ? shapes_[index] : std::nullopt;
}

}  // namespace kiosdeck::spreadsheet
