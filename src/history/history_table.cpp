/*
 * Creates and probes the ProfileHistory table and turns result rows into points: column 0 is T,
 * and columns 1 to 5 fill values in POINT_FIELDS order.
 */
#include "history/history_table.h"

#include "database/table_catalogue.h"

namespace kiosdeck::history {

void install_history_table(database::Cursor& cursor) { cursor.run(HISTORY_SCHEMA); }

bool history_table_exists(database::Cursor& cursor) { return database::table_exists(cursor, "ProfileHistory"); }

StatusPoint point_of(const database::ResultRow& row) {
  StatusPoint point;
  point.t = row.integer(0);
  for (std::size_t i = 0; i < POINT_FIELDS.size(); ++i) point.values[i] = row.integer(static_cast<int>(i + 1));
  return point;
}

}  // namespace kiosdeck::history
