#pragma once
#include <stdexcept>
#include <string>

struct sqlite3;

namespace kiosdeck::database {

// A failure reported by SQLite (or by our binding layer before SQLite saw the statement).
// what() is SQLite's own message, e.g. "database is locked" or
// "NOT NULL constraint failed: Profiles.Name", so callers can show it unchanged.
class DatabaseError : public std::runtime_error {
 public:
  DatabaseError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}

  // SQLite's extended result code (SQLITE_MISUSE for errors raised by our own checks).
  int code() const noexcept { return code_; }
  // True for SQLITE_BUSY and SQLITE_LOCKED in any of their extended forms.
  bool is_busy() const noexcept;
  bool is_constraint() const noexcept;

 private:
  int code_;
};

// The error SQLite last recorded on `db`, with `code` as its result code.
[[noreturn]] void throw_sqlite_error(sqlite3* db, int code);

}  // namespace kiosdeck::database
