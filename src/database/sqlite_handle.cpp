#include "database/sqlite_handle.h"

#include <sqlite3.h>

#include "database/error.h"
#include "platform/path_text.h"

namespace kiosdeck::database {
namespace {

// True when `rest` holds nothing but blanks, semicolons and SQL comments.
bool only_blanks_and_comments(std::string_view rest) {
  std::size_t i = 0;
  while (i < rest.size()) {
    const char c = rest[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == ';') {
      ++i;
    } else if (rest.substr(i, 2) == "--") {
      const auto end = rest.find('\n', i);
      if (end == std::string_view::npos) return true;
      i = end + 1;
    } else if (rest.substr(i, 2) == "/*") {
      const auto end = rest.find("*/", i + 2);
      if (end == std::string_view::npos) return true;
      i = end + 2;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

void SqliteCloser::operator()(sqlite3* db) const noexcept {
  // close_v2 never fails for a busy handle: it defers the close until the last statement is
  // finalized, and an open transaction is rolled back.
  sqlite3_close_v2(db);
}

void StatementFinalizer::operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }

DbHandle open_database(const std::filesystem::path& file, int busy_timeout_ms) {
  sqlite3* raw = nullptr;
  // No SQLITE_OPEN_URI: the path is a plain file name, never parsed for query options.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXRESCODE;
  const int rc = sqlite3_open_v2(platform::path_text(file).c_str(), &raw, flags, nullptr);
  DbHandle db(raw);  // SQLite hands out a handle even on failure; it must be closed too
  if (rc != SQLITE_OK) throw_sqlite_error(db.get(), rc);
  sqlite3_extended_result_codes(db.get(), 1);
  sqlite3_busy_timeout(db.get(), busy_timeout_ms);
  return db;
}

StatementHandle prepare_statement(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
  StatementHandle statement(raw);
  if (rc != SQLITE_OK) throw_sqlite_error(db, rc);
  if (!statement) throw DatabaseError(SQLITE_MISUSE, "the SQL text holds no statement");
  const std::size_t used = tail != nullptr ? static_cast<std::size_t>(tail - sql.data()) : sql.size();
  if (!only_blanks_and_comments(sql.substr(used)))
    throw DatabaseError(SQLITE_MISUSE, "You can only execute one statement at a time.");
  return statement;
}

void execute_simple(sqlite3* db, std::string_view sql) {
  const StatementHandle statement = prepare_statement(db, sql);
  int rc;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) throw_sqlite_error(db, rc);
}

}  // namespace kiosdeck::database
