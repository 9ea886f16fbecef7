/*
 * Reads the <si> items of a shared string table in document order, ignoring other children, so a
 * cell's index selects its text.
 */
#include "spreadsheet/shared_strings.h"

#include "spreadsheet/string_item.h"
#include "spreadsheet/xml_part.h"

namespace kiosdeck::spreadsheet {

std::vector<std::string> read_shared_strings(pugi::xml_node table) {
  std::vector<std::string> texts;
  for (auto item = table.first_child(); item; item = item.next_sibling())
    if (is_named(item, "si")) texts.push_back(string_item_text(item));
  return texts;
}

}  // namespace kiosdeck::spreadsheet
