#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "database/profile_model.h"
#include "database/stack_profile_update.h"
#include "database_fixture.h"

namespace kiosdeck::database {
namespace {

// A row as the profile refresh queues it: Id and all 13 columns, LastCheck as 14-digit text.
Row status_row(std::int64_t id, std::int64_t counter, const std::string& last_check) {
  Row row = {{"Id", id}};
  row.update(ProfileModel::_default_row());
  row["Name"] = "Profile #" + std::to_string(id);
  row["Loggenin"] = 1;
  row["StoreName"] = "Toko " + std::to_string(id);
  row["Saldo"] = 1000 * id;
  row["NotifChat"] = counter;
  row["LastCheck"] = last_check;
  return row;
}

class StackProfileUpdateTest : public testing::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    ProfileModel::install();
  }
  void TearDown() override {
    // The batch is process-wide; leave it empty for the next test.
    EXPECT_EQ(StackProfileUpdate::pending(), 0u);
    DatabaseTest::TearDown();
  }
};

TEST_F(StackProfileUpdateTest, EmptyBatchDoesNotTouchTheDatabase) {
  const auto absent = folder_.path() / "missing" / "database.db";
  set_database_path(absent);
  EXPECT_NO_THROW(StackProfileUpdate::push_update());
  EXPECT_FALSE(std::filesystem::exists(absent.parent_path()));
}

TEST_F(StackProfileUpdateTest, UpdateKeepsOnlyIdAndColumnsInTheCallersRowAndQueuesACopy) {
  Row row = status_row(1, 5, "20210914083005");
  row["LoginKey"] = Value::array({"user", "user@example.com"});
  StackProfileUpdate::update(row);
  EXPECT_FALSE(row.contains("LoginKey"));
  EXPECT_EQ(row, status_row(1, 5, "20210914083005"));

  row["NotifChat"] = 99;  // the queued copy is not the caller's map
  StackProfileUpdate::push_update();
  EXPECT_EQ(ProfileModel::get_by_id(1)->at("NotifChat"), 5);
}

TEST_F(StackProfileUpdateTest, FlushWritesEveryRowInOneTransactionAndEmptiesTheBatch) {
  for (std::int64_t id = 1; id <= 3; ++id) {
    Row row = status_row(id, id + 10, "2021091408300" + std::to_string(id));
    StackProfileUpdate::update(row);
  }
  EXPECT_EQ(StackProfileUpdate::pending(), 3u);
  const auto before = testing::file_change_counter(file_);
  StackProfileUpdate::push_update();
  EXPECT_EQ(testing::file_change_counter(file_), before + 1);
  EXPECT_EQ(StackProfileUpdate::pending(), 0u);

  for (std::int64_t id = 1; id <= 3; ++id) {
    SCOPED_TRACE(id);
    Row expected = status_row(id, id + 10, "");
    expected["LastCheck"] = 20210914083000 + id;  // the text reads back as the integer
    EXPECT_EQ(*ProfileModel::get_by_id(id), expected);
  }
}

TEST_F(StackProfileUpdateTest, RowsThatCanNeverBeWrittenAreRefusedBeforeQueueing) {
  Row no_id = status_row(1, 1, "0");
  no_id.erase("Id");
  try {
    StackProfileUpdate::update(no_id);
    ADD_FAILURE() << "no error";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Untuk melakukan update kolom 'Id' harus diisi");
  }
  for (const Value& bad : {Value(nullptr), Value::array({1}), Value{{"a", 1}}}) {
    SCOPED_TRACE(bad.dump());
    Row row = status_row(1, 1, "0");
    row["StoreName"] = bad;
    EXPECT_THROW(StackProfileUpdate::update(row), std::invalid_argument);
  }
  EXPECT_EQ(StackProfileUpdate::pending(), 0u);
}

TEST_F(StackProfileUpdateTest, RowsWithOtherColumnSetsAreWrittenWithTheirOwnColumns) {
  Row full = status_row(1, 4, "20210914083005");
  Row saldo_only = {{"Saldo", 777}, {"Id", 2}};
  Row id_only = {{"Id", 3}};
  Row full_again = status_row(3, 6, "20210914083006");
  for (Row* row : {&full, &saldo_only, &id_only, &full_again}) StackProfileUpdate::update(*row);
  StackProfileUpdate::push_update();

  EXPECT_EQ(ProfileModel::get_by_id(1)->at("NotifChat"), 4);
  Row second = *ProfileModel::get_by_id(2);
  EXPECT_EQ(second["Saldo"], 777);
  EXPECT_EQ(second["Name"], "Profile #2");
  EXPECT_EQ(second["Type"], "bukalapak");
  EXPECT_EQ(ProfileModel::get_by_id(3)->at("LastCheck"), 20210914083006);
}

TEST_F(StackProfileUpdateTest, RowsQueuedDuringFlushesAreAllWrittenInQueueOrder) {
  constexpr int kWriters = 3;
  constexpr int kUpdatesEach = 40;
  std::atomic<int> writers_done{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, id = w + 1] {
      for (int n = 1; n <= kUpdatesEach; ++n) {
        Row row = status_row(id, n, "20210914083005");
        StackProfileUpdate::update(row);
      }
      ++writers_done;
    });
  }
  std::atomic<int> flush_failures{0};
  std::thread flusher([&] {
    while (writers_done.load() < kWriters) {
      try {
        StackProfileUpdate::push_update();
      } catch (const std::exception&) {
        ++flush_failures;
      }
    }
  });
  for (auto& thread : threads) thread.join();
  flusher.join();
  StackProfileUpdate::push_update();
  EXPECT_EQ(flush_failures.load(), 0);

  for (std::int64_t id = 1; id <= kWriters; ++id) EXPECT_EQ(ProfileModel::get_by_id(id)->at("NotifChat"), kUpdatesEach);
}

}  // namespace
}  // namespace kiosdeck::database
