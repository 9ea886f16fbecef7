/*
 * Runs SQL for one scope's Cursor. prepare() compiles the text, decides once whether the statement
 * may open an implicit transaction, and wraps it in a Statement that holds its ParameterBinder.
 * Every run, in map or typed form, goes through Cursor::step, which binds, issues BEGIN IMMEDIATE
 * when needed, steps every row to a callback, resets, and records rowcount and lastrowid on the
 * cursor. Row forms turn each row into a map through read_row; typed forms hand out a ResultRow
 * that reads the statement in place. Once Connection nulls db_, handle() makes every further call
 * throw.
 */
#include "database/cursor.h"

#include <sqlite3.h>

#include <array>
#include <cctype>
#include <string>

#include "database/binding.h"
#include "database/error.h"

namespace kiosdeck::database {
namespace {

// The first keyword of `sql`, upper-cased, skipping blanks and comments.
std::string first_keyword(std::string_view sql) {
  std::size_t i = 0;
  while (i < sql.size()) {
    if (std::isspace(static_cast<unsigned char>(sql[i]))) {
      ++i;
    } else if (sql.substr(i, 2) == "--") {
      const auto end = sql.find('\n', i);
      i = end == std::string_view::npos ? sql.size() : end + 1;
    } else if (sql.substr(i, 2) == "/*") {
      const auto end = sql.find("*/", i + 2);
      i = end == std::string_view::npos ? sql.size() : end + 2;
    } else {
      break;
    }
  }
  std::string word;
  for (; i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i])); ++i)
    word.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i]))));
  return word;
}

bool may_open_transaction(sqlite3_stmt* statement, std::string_view sql) {
  if (sqlite3_stmt_readonly(statement)) return false;  // reads and transaction control
  // Only the first keyword is checked, so such a statement gets no implicit BEGIN even when it
  // changes data.
  static constexpr std::array<std::string_view, 4> outside = {"PRAGMA", "VACUUM", "ATTACH", "DETACH"};
  const std::string word = first_keyword(sql);
  for (auto keyword : outside)
    if (word == keyword) return false;
  return true;
}

}  // namespace

std::int64_t ResultRow::integer(int column) const { return sqlite3_column_int64(statement_, column); }

std::string ResultRow::text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  // The length comes from sqlite3_column_bytes, read after the text pointer, so a text holding a
  // NUL byte is kept whole. A NULL column has no pointer and gives the empty string.
  return text == nullptr ? std::string() : std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

// The storage class of this row's value picks the alternative, so one column can yield different
// alternatives from row to row.
SqlValue ResultRow::value(int column) const {
  switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite3_column_int64(statement_, column));
    case SQLITE_FLOAT: return sqlite3_column_double(statement_, column);
    case SQLITE_TEXT: return text(column);
    default: return nullptr;  // NULL, and a blob, which none of our columns holds
  }
}

// The binder reads the parameters from the handle. handle_ is declared before binder_, so it is
// already moved in when binder_ is built.
Statement::Statement(Cursor& cursor, StatementHandle handle, bool may_open_transaction)
    : cursor_(&cursor), handle_(std::move(handle)), binder_(handle_.get()), may_open_transaction_(may_open_transaction) {}

std::vector<Row> Statement::run(const Value& params) {
  std::vector<Row> rows;
  // Each row is turned into a map as soon as it is stepped, while the statement still points at
  // it.
  cursor_->step(handle_.get(), binder_, may_open_transaction_, params, [&](sqlite3_stmt* statement) { rows.push_back(read_row(statement)); });
  return rows;
}

// Any rows the statement returns are stepped and dropped.
void Statement::run(std::span<const SqlValue> values) {
  cursor_->step(handle_.get(), binder_, may_open_transaction_, values, [](sqlite3_stmt*) {});
}

void Statement::each(std::span<const SqlValue> values, const RowVisitor& on_row) {
  cursor_->step(handle_.get(), binder_, may_open_transaction_, values, [&](sqlite3_stmt* statement) { on_row(ResultRow(statement)); });
}

sqlite3* Cursor::handle() const {
  // SQLITE_MISUSE marks the fault as the caller's use of a scope that has already been left.
  if (db_ == nullptr) throw DatabaseError(SQLITE_MISUSE, "Cannot operate on a closed database.");
  return db_;
}

Statement Cursor::prepare(std::string_view sql) {
  StatementHandle prepared = prepare_statement(handle(), sql);
  // Decided once here, so running the statement again for each row of a batch does not re-parse
  // its text.
  const bool opens = may_open_transaction(prepared.get(), sql);
  return Statement(*this, std::move(prepared), opens);
}

std::vector<Row> Cursor::execute(std::string_view sql, const Value& params) { return prepare(sql).run(params); }

std::optional<Row> Cursor::fetch_one(std::string_view sql, const Value& params) {
  // The whole result is built before only the first row is kept.
  auto rows = execute(sql, params);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

void Cursor::execute_many(std::string_view sql, const std::vector<Row>& param_sets) {
  Statement statement = prepare(sql);
  // Only positive counts are summed, so a read's -1 is never added. For three runs changing 1, 0
  // and 2 rows, rowcount becomes 3. With no parameter sets, it becomes 0. A failure throws before
  // this total is stored.
  std::int64_t changed = 0;
  for (const auto& params : param_sets) {
    statement.run(params);
    if (rowcount_ > 0) changed += rowcount_;
  }
  rowcount_ = changed;
}

void Cursor::run(std::string_view sql, std::span<const SqlValue> values) { prepare(sql).run(values); }

void Cursor::run(std::string_view sql, std::initializer_list<SqlValue> values) {
  // The span views the initializer list's own array, which lives until this call returns.
  run(sql, std::span<const SqlValue>(values.begin(), values.size()));
}

void Cursor::each(std::string_view sql, std::span<const SqlValue> values, const RowVisitor& on_row) { prepare(sql).each(values, on_row); }

void Cursor::each(std::string_view sql, std::initializer_list<SqlValue> values, const RowVisitor& on_row) {
  each(sql, std::span<const SqlValue>(values.begin(), values.size()), on_row);
}

std::optional<SqlValue> Cursor::fetch_value(std::string_view sql, std::span<const SqlValue> values) {
  std::optional<SqlValue> first;
  // Every row is still stepped; only the first column of the first row is kept.
  each(sql, values, [&](const ResultRow& row) {
    if (!first) first = row.value(0);
  });
  return first;
}

std::optional<SqlValue> Cursor::fetch_value(std::string_view sql, std::initializer_list<SqlValue> values) {
  return fetch_value(sql, std::span<const SqlValue>(values.begin(), values.size()));
}

// Once this has run, a write's step finds autocommit off and issues no second BEGIN.
void Cursor::begin_immediate() { execute_simple(handle(), "BEGIN IMMEDIATE"); }

// Autocommit off means a transaction is open. Like every call here, it throws once the scope is
// closed.
bool Cursor::in_transaction() const { return sqlite3_get_autocommit(handle()) == 0; }

template <class Params, class OnRow>
void Cursor::step(sqlite3_stmt* statement, const ParameterBinder& binder, bool may_open_transaction, const Params& params, OnRow&& on_row) {
  // Taken first, so a closed cursor throws before anything is bound.
  sqlite3* const db = handle();
  // Texts are bound without a copy; no binding may outlive the values it points at.
  struct ClearBindings {
    sqlite3_stmt* statement;
    // The guard's destructor runs on every exit: a normal return, or a throw from bind, BEGIN,
    // on_row or the step.
    ~ClearBindings() { ParameterBinder::clear(statement); }
  } clear_bindings{statement};
  binder.bind(statement, params);
  // IMMEDIATE: the first write of a scope waits (busy time-out) for the write lock up front
  // rather than failing later when a read inside the transaction would need upgrading.
  if (may_open_transaction && sqlite3_get_autocommit(db) != 0) execute_simple(db, "BEGIN IMMEDIATE");

  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) on_row(statement);
  if (rc != SQLITE_DONE) {
    // Code and message are copied before sqlite3_reset, which can change what the connection
    // reports.
    const int code = sqlite3_extended_errcode(db);
    std::string message = sqlite3_errmsg(db);
    sqlite3_reset(statement);
    throw DatabaseError(code, message);
  }
  // Reset so the same prepared statement can run again with new bindings.
  sqlite3_reset(statement);
  // A read leaves lastrowid as it was and sets rowcount to -1.
  if (sqlite3_stmt_readonly(statement)) {
    rowcount_ = -1;
  } else {
    rowcount_ = sqlite3_changes64(db);
    lastrowid_ = sqlite3_last_insert_rowid(db);
  }
}

}  // namespace kiosdeck::database
