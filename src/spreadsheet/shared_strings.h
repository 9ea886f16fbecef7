#pragma once
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace kiosdeck::spreadsheet {

// The texts of a shared string table (<sst>), by index. Throws SheetError for a text that is not
// valid UTF-8.
std::vector<std::string> read_shared_strings(pugi::xml_node table);

}  // namespace kiosdeck::spreadsheet
