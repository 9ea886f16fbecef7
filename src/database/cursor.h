#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "database/binding.h"
#include "database/row.h"
#include "database/sqlite_handle.h"

struct sqlite3;

namespace kiosdeck::database {

class Cursor;

// One prepared statement of a scope, run any number of times with new parameters. Preparing
// once matters for batches: the flush of the pending profile updates runs one statement per row.
// It belongs to its scope and must not outlive the Connection that made it.
class Statement {
 public:
  // Runs the statement with `params` (see ParameterBinder) and returns its rows.
  std::vector<Row> run(const Value& params = nullptr);
  // The same with one value per parameter, in parameter order.
  std::vector<Row> run(std::span<const SqlValue> values);

 private:
  friend class Cursor;
  Statement(Cursor& cursor, StatementHandle handle, bool may_open_transaction);

  Cursor* cursor_;
  StatementHandle handle_;
  ParameterBinder binder_;
  bool may_open_transaction_;
};

// The body's handle on its scope's connection. Values always go in as bound parameters; SQL
// text is written by our own code only.
//
// Transactions follow the scope rules: a statement that changes data (or the schema) opens a
// transaction when none is open, statements that only read do not, and the scope commits when it
// is left. A body may also issue BEGIN/COMMIT itself. PRAGMA, VACUUM, ATTACH and DETACH run
// outside any implicit transaction because SQLite refuses some of them inside one.
class Cursor {
 public:
  explicit Cursor(sqlite3* db) : db_(db) {}
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  // Runs one statement and returns all its rows. Throws DatabaseError.
  std::vector<Row> execute(std::string_view sql, const Value& params = nullptr);
  // The first row of the statement's result, if any.
  std::optional<Row> fetch_one(std::string_view sql, const Value& params = nullptr);
  // Prepares once and runs it for every parameter set in order; stops at the first failure
  // (statements already run stay in the scope's transaction).
  void execute_many(std::string_view sql, const std::vector<Row>& param_sets);
  Statement prepare(std::string_view sql);

  // Opens the write transaction now, waiting up to the busy time-out for other writers. A
  // check-then-write body starts with this so that no other writer slips in between.
  void begin_immediate();

  // Key of the row inserted last on this connection.
  std::int64_t lastrowid() const { return lastrowid_; }
  // Rows changed by the last statement (summed over execute_many); -1 after a read.
  std::int64_t rowcount() const { return rowcount_; }
  bool in_transaction() const;

 private:
  friend class Statement;
  friend class Connection;
  // The connection behind the cursor; throws DatabaseError once its scope has been left.
  sqlite3* handle() const;
  template <class Params>
  std::vector<Row> run(sqlite3_stmt* statement, const ParameterBinder& binder, bool may_open_transaction, const Params& params);

  sqlite3* db_;  // null once the scope is closed
  std::int64_t lastrowid_ = 0;
  std::int64_t rowcount_ = -1;
};

}  // namespace kiosdeck::database
