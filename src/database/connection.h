#pragma once
#include <filesystem>
#include <functional>
#include <type_traits>
#include <utility>

#include "database/cursor.h"
#include "database/database_path.h"
#include "database/sqlite_handle.h"

namespace kiosdeck::database {

// One database scope: opens its own connection to the file, hands the body a cursor, and on
// leaving commits what the body did and closes. There is no rollback on error: statements that
// ran before a failure stay committed. Every database access of the program is one such scope;
// a scope belongs to the thread that opened it and is never shared.
//
// Leave a scope with close() (with_connection does it): a commit that fails there is thrown to
// the caller. The destructor is the path taken when the body throws; it commits too, and since
// the body's error is already on its way, a commit failure there is only logged. The connection
// is closed in every case, also when the commit fails (SQLite then drops the uncommitted work).
class Connection {
 public:
  // A statement that finds the file locked waits this long, then fails with "database is locked".
  static constexpr int BUSY_TIMEOUT_MS = 2000;

  // Opens the default file (set_database_path).
  Connection();
  explicit Connection(const std::filesystem::path& file);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Cursor& cursor() { return cursor_; }

  // Commits any open transaction and closes. Throws DatabaseError when the commit fails, after
  // the connection has been closed. Calling it again does nothing.
  void close();

 private:
  DbHandle db_;
  Cursor cursor_;
};

// Runs body(cursor) in one scope on `file` and returns what the body returns. The scope commits
// and closes on every exit path; the body's own error reaches the caller unchanged.
template <class Body>
std::invoke_result_t<Body, Cursor&> with_connection(const std::filesystem::path& file, Body&& body) {
  Connection connection(file);
  if constexpr (std::is_void_v<std::invoke_result_t<Body, Cursor&>>) {
    std::invoke(std::forward<Body>(body), connection.cursor());
    connection.close();
  } else {
    auto result = std::invoke(std::forward<Body>(body), connection.cursor());
    connection.close();
    return result;
  }
}

// The same on the default database file.
template <class Body>
std::invoke_result_t<Body, Cursor&> with_connection(Body&& body) {
  return with_connection(database_path(), std::forward<Body>(body));
}

}  // namespace kiosdeck::database
