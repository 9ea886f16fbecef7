#include "history/history_table.h"

namespace kiosdeck::history {

void install_history_table(database::Cursor& cursor) { cursor.execute(HISTORY_SCHEMA); }

bool history_table_exists(database::Cursor& cursor) {
  return cursor.fetch_one("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'ProfileHistory'").has_value();
}

}  // namespace kiosdeck::history
