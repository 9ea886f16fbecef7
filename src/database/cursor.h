#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "database/binding.h"
#include "database/row.h"
#include "database/sql_value.h"
#include "database/sqlite_handle.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kiosdeck::database {

class Cursor;

// The current result row of a typed read, its columns by position (0 is the first result column).
// It reads the statement in place: valid only during the call that hands it over.
class ResultRow {
 public:
  // SQLite's own conversions: a real is truncated, a text reads its leading number, NULL reads 0.
  std::int64_t integer(int column) const;
  // A number in its SQLite text form; NULL reads as the empty text.
  std::string text(int column) const;
  // The value as stored; a blob (which SqlValue has no form for) reads as null.
  SqlValue value(int column) const;

 private:
  friend class Statement;
  explicit ResultRow(sqlite3_stmt* statement) : statement_(statement) {}
  sqlite3_stmt* statement_;
};

// Sees each row of a typed read, in result order.
using RowVisitor = std::function<void(const ResultRow&)>;

// One prepared statement of a scope, run any number of times with new parameters. Preparing
// once matters for batches: the flush of the pending profile updates runs one statement per row.
// It belongs to its scope and must not outlive the Connection that made it.
class Statement {
 public:
  // Row form, for this module and its tests: runs the statement with `params` (see
  // ParameterBinder) and returns its rows as maps.
  std::vector<Row> run(const Value& params = nullptr);

  // Typed forms, one value per parameter in parameter order. run() drops any rows; each() hands
  // them to `on_row` as they are stepped, without building maps.
  void run(std::span<const SqlValue> values);
  void each(std::span<const SqlValue> values, const RowVisitor& on_row);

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

  // Row forms, for this module and its tests: results as maps. Throws DatabaseError.
  // Runs one statement and returns all its rows.
  std::vector<Row> execute(std::string_view sql, const Value& params = nullptr);
  // The first row of the statement's result, if any.
  std::optional<Row> fetch_one(std::string_view sql, const Value& params = nullptr);
  // Prepares once and runs it for every parameter set in order; stops at the first failure
  // (statements already run stay in the scope's transaction).
  void execute_many(std::string_view sql, const std::vector<Row>& param_sets);

  // Typed forms of the above, the ones code outside this module uses: values in parameter order,
  // rows read by column position (ResultRow), never as maps.
  void run(std::string_view sql, std::span<const SqlValue> values = {});
  void run(std::string_view sql, std::initializer_list<SqlValue> values);
  void each(std::string_view sql, std::span<const SqlValue> values, const RowVisitor& on_row);
  void each(std::string_view sql, std::initializer_list<SqlValue> values, const RowVisitor& on_row);
  // The first column of the first row; nothing when there is no row.
  std::optional<SqlValue> fetch_value(std::string_view sql, std::span<const SqlValue> values = {});
  std::optional<SqlValue> fetch_value(std::string_view sql, std::initializer_list<SqlValue> values);

  // One statement to run many times (see Statement), in either form.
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
  // Binds `params`, steps through every row handing it to on_row(statement), resets.
  template <class Params, class OnRow>
  void step(sqlite3_stmt* statement, const ParameterBinder& binder, bool may_open_transaction, const Params& params, OnRow&& on_row);

  sqlite3* db_;  // null once the scope is closed
  std::int64_t lastrowid_ = 0;
  std::int64_t rowcount_ = -1;
};

}  // namespace kiosdeck::database
