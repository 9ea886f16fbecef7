#pragma once
#include <string_view>

#include "database/cursor.h"

namespace kiosdeck::database {

// True when the schema catalogue (sqlite_master) lists a table of that name.
bool table_exists(Cursor& cursor, std::string_view table);

}  // namespace kiosdeck::database
