#pragma once
#include <filesystem>
#include <memory>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace kiosdeck::database {

struct SqliteCloser {
  void operator()(sqlite3* db) const noexcept;
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const noexcept;
};

// Owners of a connection handle and of a prepared statement. Destroying a DbHandle rolls back
// whatever transaction is still open on it.
using DbHandle = std::unique_ptr<sqlite3, SqliteCloser>;
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Opens (creating if needed) the database file; the file's folder must exist. Throws DatabaseError.
DbHandle open_database(const std::filesystem::path& file, int busy_timeout_ms);

// Prepares exactly one SQL statement; text after it (other than blanks and comments) is refused,
// so one call can never smuggle a second statement in. Throws DatabaseError.
StatementHandle prepare_statement(sqlite3* db, std::string_view sql);

// Runs a statement that yields no rows (transaction control). Throws DatabaseError.
void execute_simple(sqlite3* db, std::string_view sql);

}  // namespace kiosdeck::database
