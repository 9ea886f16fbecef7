/*
 * Asks SQLite's schema catalogue for a table of the given name, binding the name as a parameter.
 */
#include "database/table_catalogue.h"

#include <string>

namespace kiosdeck::database {

bool table_exists(Cursor& cursor, std::string_view table) {
  return cursor.fetch_value("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?", {std::string(table)}).has_value();
}

}  // namespace kiosdeck::database
