#include "database/connection.h"

#include <sqlite3.h>

#include "database/database_path.h"
#include "database/error.h"
#include "prettylog/logger.h"

namespace kiosdeck::database {

Connection::Connection() : Connection(database_path()) {}

Connection::Connection(const std::filesystem::path& file)
    : db_(open_database(file, BUSY_TIMEOUT_MS)), cursor_(db_.get()) {}

Connection::~Connection() {
  if (!db_) return;
  try {
    close();
  } catch (const std::exception& error) {
    // The scope is being left by an error of its body, which the caller will see; this one
    // would otherwise vanish.
    prettylog::get_logger("root").exception(error, "Database commit failed while leaving a scope: {}", error.what());
  }
}

void Connection::close() {
  if (!db_) return;
  // Released first so that the connection is closed (and its uncommitted work rolled back)
  // whatever the commit does.
  const DbHandle db = std::move(db_);
  cursor_.db_ = nullptr;
  if (sqlite3_get_autocommit(db.get()) == 0) execute_simple(db.get(), "COMMIT");
}

}  // namespace kiosdeck::database
