#pragma once
#include <string_view>

#include "database/cursor.h"
#include "history/status_point.h"

namespace kiosdeck::history {

// One row per point. Keyed by (ProfileId, T) without a rowid: every read is one profile's time
// range or its last point before a time, and a point is stored once, not again in an index.
inline constexpr std::string_view HISTORY_SCHEMA =
    "CREATE TABLE IF NOT EXISTS ProfileHistory ("
    "ProfileId INTEGER NOT NULL, "
    "T INTEGER NOT NULL, "
    "Loggenin INTEGER NOT NULL, "
    "Saldo INTEGER NOT NULL, "
    "NotifOrderPending INTEGER NOT NULL, "
    "NotifChat INTEGER NOT NULL, "
    "NotifComment INTEGER NOT NULL, "
    "PRIMARY KEY (ProfileId, T)) WITHOUT ROWID";

// Creates the table when absent (inside the caller's scope).
void install_history_table(database::Cursor& cursor);

// Whether the table exists; readers answer "no points" on a database that never recorded one
// rather than creating the table from a read.
bool history_table_exists(database::Cursor& cursor);

// A point from a result row of T and the POINT_FIELDS, in that order.
StatusPoint point_of(const database::ResultRow& row);

}  // namespace kiosdeck::history
