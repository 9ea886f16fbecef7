#include "database/table_catalogue.h"

#include <string>

namespace kiosdeck::database {

bool table_exists(Cursor& cursor, std::string_view table) {
  return cursor
      .fetch_one("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?", Value::array({std::string(table)}))
      .has_value();
}

}  // namespace kiosdeck::database
