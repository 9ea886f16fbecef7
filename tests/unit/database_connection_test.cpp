/*
 * Exercises the SQLite access layer, where with_connection runs a body against a Cursor and
 * commits on leaving the scope. OtherProgram opens a separate connection to the same file; tests
 * use it to create and seed the table, to hold locks, and to see what was committed. The tests
 * cover rows as ordered maps, typed reads and writes, binding of JSON parameters, one statement
 * per call, transactions opened only by writes, the busy time-out, and refusal of work after
 * close.
 */
#include <chrono>
#include <future>
#include <limits>
#include <string>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "database/connection.h"
#include "database/error.h"
#include "database/profile_model.h"
#include "database_fixture.h"

namespace kiosdeck::database {
namespace {

using testing::DatabaseTest;
using testing::OtherProgram;

class ConnectionTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // Each test starts with table t, whose Num column is NOT NULL. Inserting a NULL Num is how
    // tests make a statement fail on demand.
    OtherProgram(file_).must("CREATE TABLE t (Id INTEGER PRIMARY KEY, Num INTEGER NOT NULL, Word TEXT)");
  }
};

TEST_F(ConnectionTest, RowsAreMapsInResultColumnOrderWithSqliteTypes) {
  OtherProgram(file_).must("INSERT INTO t (Num, Word) VALUES (7, 'seven')");
  const auto rows = with_connection([](Cursor& cursor) {
    return cursor.execute("SELECT Word, 2.5 AS Real, Num, NULL AS Absent, Id FROM t");
  });
  ASSERT_EQ(rows.size(), 1u);
  // Keys follow the SELECT order, not alphabetical order. Real, integer, text and NULL each keep
  // their own type.
  EXPECT_EQ(rows[0].dump(), R"({"Word":"seven","Real":2.5,"Num":7,"Absent":null,"Id":1})");
}

TEST_F(ConnectionTest, TypedReadsGiveEachRowByColumnPositionInResultOrder) {
  OtherProgram(file_).must("INSERT INTO t (Num, Word) VALUES (7, 'seven'), (8, '8 apples'), (9, NULL)");
  with_connection([](Cursor& cursor) {
    std::vector<std::string> seen;
    // The bound 8 excludes the row with Num 7. Column 2 is Word again, read as an integer.
    cursor.each("SELECT Num, Word, Word, 2.5, x'00' FROM t WHERE Num >= ? ORDER BY Num", {std::int64_t{8}}, [&](const ResultRow& row) {
      seen.push_back(std::to_string(row.integer(0)) + "|" + row.text(1) + "|" + std::to_string(row.integer(2)));
      EXPECT_EQ(row.value(0), SqlValue(row.integer(0)));
      EXPECT_EQ(row.value(3), SqlValue(2.5));
      EXPECT_EQ(row.value(4), SqlValue(nullptr)) << "a blob has no typed form";
    });
    // SQLite's own conversions: a text reads its leading number, NULL reads 0 and "".
    EXPECT_EQ(seen, (std::vector<std::string>{"8|8 apples|8", "9||0"}));

    // fetch_value separates three cases: a value, a NULL value, and no row at all (an empty
    // optional).
    EXPECT_EQ(cursor.fetch_value("SELECT Word FROM t WHERE Num = ?", {std::int64_t{7}}), SqlValue(std::string("seven")));
    EXPECT_EQ(cursor.fetch_value("SELECT Word FROM t WHERE Num = 9"), SqlValue(nullptr)) << "a NULL is a value";
    EXPECT_FALSE(cursor.fetch_value("SELECT Word FROM t WHERE Num = ?", {std::int64_t{99}}).has_value()) << "no row";

    // A typed write opens the scope's transaction like any other.
    cursor.run("INSERT INTO t (Num, Word) VALUES (?, ?)", {std::int64_t{10}, std::string("ten")});
    EXPECT_TRUE(cursor.in_transaction());
    EXPECT_EQ(cursor.rowcount(), 1);
    // A NULL for the NOT NULL column is refused, and so is an empty list for a statement with one
    // placeholder.
    EXPECT_THROW(cursor.run("INSERT INTO t (Num) VALUES (?)", {nullptr}), DatabaseError);
    EXPECT_THROW(cursor.run("INSERT INTO t (Num) VALUES (?)", {}), DatabaseError) << "one value per parameter";
  });
  // Read after the scope ends, this shows the typed insert was committed.
  EXPECT_EQ(OtherProgram(file_).text("SELECT group_concat(Word) FROM t WHERE Num = 10"), "ten");
}

TEST_F(ConnectionTest, JsonValuesBindAsTheirNaturalSqliteValues) {
  struct Case {
    Value input;
    const char* type;
    const char* read_back;
  };
  // Booleans bind as integers 1 and 0. read_back is a JSON dump, so text appears in quotes. The
  // named :v appears twice in the query and binds the same value both times.
  const Case cases[] = {
      {42, "integer", "42"},
      {-7, "integer", "-7"},
      {std::numeric_limits<std::int64_t>::max(), "integer", "9223372036854775807"},
      {2.5, "real", "2.5"},
      {"text", "text", "\"text\""},
      {"", "text", "\"\""},
      {true, "integer", "1"},
      {false, "integer", "0"},
      {nullptr, "null", "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.dump());
    const auto row = with_connection([&](Cursor& cursor) {
      return cursor.fetch_one("SELECT typeof(:v) AS type, :v AS value", Value{{"v", c.input}});
    });
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->at("type"), c.type);
    EXPECT_EQ(row->at("value").dump(), c.read_back);
  }
}

TEST_F(ConnectionTest, ValuesWithoutSqliteFormAreRefused) {
  // Arrays, objects, and an unsigned value above the signed 64-bit maximum have no SQLite form.
  const Value refused[] = {Value::array({1, 2}), Value{{"a", 1}}, Value(std::numeric_limits<std::uint64_t>::max())};
  for (const auto& value : refused) {
    SCOPED_TRACE(value.dump());
    EXPECT_THROW(with_connection([&](Cursor& cursor) { cursor.execute("INSERT INTO t (Num) VALUES (?)", Value::array({value})); }),
                 DatabaseError);
  }
  // None of the refused values left a row behind.
  EXPECT_EQ(OtherProgram(file_).number("SELECT count(*) FROM t"), 0);
}

TEST_F(ConnectionTest, ParameterSetsMustFitTheStatement) {
  with_connection([](Cursor& cursor) {
    // Keys the statement does not use are ignored.
    cursor.execute("INSERT INTO t (Num, Word) VALUES (:Num, :Word)", Value{{"Word", "w"}, {"Num", 1}, {"Extra", 9}});
    // Refused here: a missing named key, too few positional values, and an object where positional
    // placeholders are used.
    EXPECT_THROW(cursor.execute("INSERT INTO t (Num, Word) VALUES (:Num, :Word)", Value{{"Num", 2}}), DatabaseError);
    EXPECT_THROW(cursor.execute("INSERT INTO t (Num, Word) VALUES (?, ?)", Value::array({3})), DatabaseError);
    EXPECT_THROW(cursor.execute("INSERT INTO t (Num, Word) VALUES (?, ?)", Value{{"Num", 4}}), DatabaseError);
  });
  // Only the first insert is there; the three refused calls threw inside the body without leaving
  // the scope.
  EXPECT_EQ(OtherProgram(file_).text("SELECT group_concat(Num) FROM t"), "1");
}

TEST_F(ConnectionTest, ExecuteManyRunsInOrderAndStopsAtTheFirstFailure) {
  EXPECT_THROW(with_connection([](Cursor& cursor) {
                 // The third row's NULL Num fails. Rows one and two stay committed and the fourth
                 // is never run.
                 cursor.execute_many("INSERT INTO t (Num, Word) VALUES (:Num, :Word)",
                                     {Row{{"Num", 1}, {"Word", "a"}}, Row{{"Num", 2}, {"Word", "b"}}, Row{{"Num", nullptr}, {"Word", "c"}},
                                      Row{{"Num", 4}, {"Word", "d"}}});
               }),
               DatabaseError);
  EXPECT_EQ(OtherProgram(file_).text("SELECT group_concat(Word) FROM t"), "a,b");

  const auto changed = with_connection([](Cursor& cursor) {
    // rowcount adds up the changes of every parameter set: 1 + 1 + 0 = 2.
    cursor.execute_many("UPDATE t SET Word = upper(Word) WHERE Num = ?", {Value::array({1}), Value::array({2}), Value::array({9})});
    return cursor.rowcount();
  });
  EXPECT_EQ(changed, 2);
  EXPECT_EQ(OtherProgram(file_).text("SELECT group_concat(Word) FROM t"), "A,B");
}

TEST_F(ConnectionTest, OneCallRunsOneStatement) {
  // Several statements in one call are refused, and so is text that is only whitespace. The table
  // still existing afterwards shows the DROP never ran.
  EXPECT_THROW(with_connection([](Cursor& cursor) { cursor.execute("SELECT 1; DROP TABLE t"); }), DatabaseError);
  EXPECT_THROW(with_connection([](Cursor& cursor) { cursor.execute("   "); }), DatabaseError);
  // A closing semicolon or comment is not a second statement.
  EXPECT_NO_THROW(with_connection([](Cursor& cursor) { cursor.execute("SELECT 1; -- done"); }));
  EXPECT_EQ(OtherProgram(file_).number("SELECT count(*) FROM sqlite_master WHERE name = 't'"), 1);
}

TEST_F(ConnectionTest, OnlyWritesOpenTheScopesTransaction) {
  OtherProgram other(file_);
  with_connection([&](Cursor& cursor) {
    cursor.execute("SELECT * FROM t");
    EXPECT_FALSE(cursor.in_transaction());
    // Some pragmas refuse to run inside a transaction; none is opened for them.
    cursor.execute("PRAGMA user_version = 3");
    EXPECT_FALSE(cursor.in_transaction());
    // Nothing is locked by a read: another program can still write at once.
    EXPECT_EQ(other.exec("INSERT INTO t (Num) VALUES (1)"), SQLITE_OK);

    cursor.execute("INSERT INTO t (Num) VALUES (2)");
    EXPECT_TRUE(cursor.in_transaction());
    // The other program's row took Id 1, so this insert gets Id 2.
    EXPECT_EQ(cursor.lastrowid(), 2);
    EXPECT_EQ(cursor.rowcount(), 1);
    // Uncommitted until the scope is left.
    EXPECT_EQ(other.number("SELECT count(*) FROM t"), 1);
  });
  EXPECT_EQ(other.number("SELECT count(*) FROM t"), 2);
}

TEST_F(ConnectionTest, BodyMayManageItsOwnTransaction) {
  with_connection([](Cursor& cursor) {
    cursor.execute("BEGIN");
    cursor.execute("INSERT INTO t (Num) VALUES (1)");
    cursor.execute("COMMIT");
    cursor.execute("BEGIN");
    cursor.execute("INSERT INTO t (Num) VALUES (2)");
    cursor.execute("ROLLBACK");
    // Row 2 was rolled back by the body itself; row 3 is committed when the scope ends.
    cursor.execute("INSERT INTO t (Num) VALUES (3)");
  });
  EXPECT_EQ(OtherProgram(file_).text("SELECT group_concat(Num) FROM t"), "1,3");
}

// The body's own exception propagates, yet the insert before it is committed.
TEST_F(ConnectionTest, ErrorInTheBodyKeepsWhatRanBeforeIt) {
  struct BodyFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  EXPECT_THROW(with_connection([](Cursor& cursor) {
                 cursor.execute("INSERT INTO t (Num) VALUES (1)");
                 throw BodyFailure("stop");
               }),
               BodyFailure);
  // The same through a failing statement: the first insert stays, the refused one is absent.
  EXPECT_THROW(with_connection([](Cursor& cursor) {
                 cursor.execute("INSERT INTO t (Num) VALUES (2)");
                 cursor.execute("INSERT INTO t (Num) VALUES (NULL)");
               }),
               DatabaseError);
  EXPECT_EQ(OtherProgram(file_).text("SELECT group_concat(Num) FROM t"), "1,2");
}

TEST_F(ConnectionTest, FailedCommitIsReportedAndTheConnectionStillCloses) {
  // A reader inside a transaction keeps the commit from taking the exclusive lock; the commit
  // fails after the busy time-out. Once the reader ends, another writer must find no lock left
  // behind, and the uncommitted change must be gone.
  struct BodyFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  for (const bool body_throws : {false, true}) {
    SCOPED_TRACE(body_throws ? "body throws" : "body returns");
    OtherProgram reader(file_);
    // A read inside an open transaction keeps a shared lock on the file until COMMIT.
    reader.must("BEGIN");
    reader.text("SELECT count(*) FROM t");

    auto body = [&](Cursor& cursor) {
      cursor.execute("INSERT INTO t (Num) VALUES (1)");
      if (body_throws) throw BodyFailure("body failed");
    };
    if (body_throws) {
      EXPECT_THROW(with_connection(body), BodyFailure);
    } else {
      try {
        with_connection(body);
        ADD_FAILURE() << "the failed commit was not reported";
      } catch (const DatabaseError& error) {
        // Both the busy flag and SQLite's own message are passed through.
        EXPECT_TRUE(error.is_busy());
        EXPECT_STREQ(error.what(), "database is locked");
      }
    }
    reader.must("COMMIT");

    OtherProgram writer(file_);
    // The insert succeeds at once, so no lock was left behind. The "9" alone below shows the
    // uncommitted 1 was discarded.
    EXPECT_EQ(writer.exec("INSERT INTO t (Num) VALUES (9)"), SQLITE_OK);
    EXPECT_EQ(writer.text("SELECT group_concat(Num) FROM t"), "9");
    writer.must("DELETE FROM t");
  }
}

TEST_F(ConnectionTest, LockHeldPastTheTimeOutFailsWithSqlitesMessage) {
  OtherProgram other(file_);
  // The exclusive lock is held longer than the whole busy time-out.
  other.must("BEGIN EXCLUSIVE");
  try {
    with_connection([](Cursor& cursor) { cursor.execute("INSERT INTO t (Num) VALUES (1)"); });
    ADD_FAILURE() << "no error";
  } catch (const DatabaseError& error) {
    EXPECT_TRUE(error.is_busy());
    EXPECT_STREQ(error.what(), "database is locked");
  }
  other.must("COMMIT");
  EXPECT_EQ(other.number("SELECT count(*) FROM t"), 0);
}

TEST_F(ConnectionTest, LockReleasedWithinTheTimeOutIsWaitedFor) {
  OtherProgram other(file_);
  other.must("BEGIN EXCLUSIVE");
  other.must("INSERT INTO t (Num) VALUES (1)");
  // Runs on another thread so the insert can block on the lock while this thread releases it.
  auto insert = std::async(std::launch::async, [] {
    with_connection([](Cursor& cursor) { cursor.execute("INSERT INTO t (Num) VALUES (2)"); });
  });
  // Well inside the 2-second time-out; the insert is still waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  other.must("COMMIT");
  EXPECT_NO_THROW(insert.get());
  // The order 1,2 shows the waiting insert ran after the commit.
  EXPECT_EQ(other.text("SELECT group_concat(Num) FROM t"), "1,2");
}

TEST_F(ConnectionTest, ClosedScopeRefusesFurtherWork) {
  // Used directly rather than through with_connection, so close can be called explicitly.
  Connection connection(file_);
  Cursor& cursor = connection.cursor();
  Statement statement = cursor.prepare("INSERT INTO t (Num) VALUES (?)");
  statement.run(Value::array({1}));
  connection.close();
  // A second close is accepted without error.
  EXPECT_NO_THROW(connection.close());
  EXPECT_THROW(cursor.execute("SELECT 1"), DatabaseError);
  // Both the cursor and the prepared statement refuse work after close; only the row written
  // before close is stored.
  EXPECT_THROW(statement.run(Value::array({2})), DatabaseError);
  EXPECT_EQ(OtherProgram(file_).text("SELECT group_concat(Num) FROM t"), "1");
}

TEST_F(ConnectionTest, OpeningNeedsTheFolderAndAPath) {
  // Opening in a folder that does not exist fails and does not create the folder.
  EXPECT_THROW(Connection(folder_.path() / "missing" / "database.db"), DatabaseError);
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "missing"));

  // With an empty database path, opening fails both directly and through the model.
  set_database_path({});
  EXPECT_THROW(Connection(), DatabaseError);
  EXPECT_THROW(ProfileModel::gets(), DatabaseError);
}

}  // namespace
}  // namespace kiosdeck::database
