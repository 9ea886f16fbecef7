#include "database/error.h"

#include <sqlite3.h>

namespace kiosdeck::database {

bool DatabaseError::is_busy() const noexcept {
  const int primary = code_ & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool DatabaseError::is_constraint() const noexcept { return (code_ & 0xff) == SQLITE_CONSTRAINT; }

void throw_sqlite_error(sqlite3* db, int code) {
  // sqlite3_errmsg describes the most recent failing call on this connection; without a handle
  // (allocation failure on open) only the generic text of the code is available.
  const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  throw DatabaseError(code, message != nullptr ? message : sqlite3_errstr(code));
}

}  // namespace kiosdeck::database
