#include <atomic>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "database/error.h"
#include "database/setting_model.h"
#include "database_fixture.h"

namespace kiosdeck::database {
namespace {

using testing::OtherProgram;

class SettingModelTest : public testing::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    SettingModel::install();
  }
  std::int64_t rows_of(const std::string& key) {
    return OtherProgram(file_).number("SELECT count(*) FROM Settings WHERE Key = '" + key + "'");
  }
};

TEST(SettingModelTable, InstallCreatesTheTableOnceWithItsColumns) {
  testing::TempFolder folder;
  set_database_path(folder.path() / "database.db");
  EXPECT_FALSE(SettingModel::is_table_exists());
  EXPECT_TRUE(SettingModel::install());
  EXPECT_TRUE(SettingModel::is_table_exists());
  SettingModel::update_setting("theme", "dark");
  SettingModel::install();
  EXPECT_EQ(SettingModel::get_setting("theme"), "dark");

  OtherProgram other(folder.path() / "database.db");
  EXPECT_EQ(other.text("SELECT group_concat(name || ' ' || type || ' ' || \"notnull\" || ' ' || pk, ', ') FROM pragma_table_info('Settings')"),
            "Id INTEGER 1 1, Key TEXT 1 0, Value REAL 1 0");
  EXPECT_NE(other.text("SELECT sql FROM sqlite_master WHERE name = 'Settings'").find("AUTOINCREMENT"), std::string::npos);
  set_database_path({});
}

TEST_F(SettingModelTest, ValuesRoundTripAsStoredAndConverted) {
  struct Case {
    const char* key;
    Value given;
    const char* stored;  // quote(Value) as SQLite shows it
    const char* read_back;  // JSON text of get_setting
  };
  const Case cases[] = {
      {"bot_multiple_process", 5, "5.0", "5"},
      {"bot_multiple_process", "8", "8.0", "8"},
      {"bot_multiple_process", 3.9, "3.0", "3"},
      {"bot_multiple_process", -3.9, "-3.0", "-3"},
      {"bot_multiple_process", " -4 ", "-4.0", "-4"},
      {"bot_multiple_process", "+7", "7.0", "7"},
      {"bot_multiple_process", nullptr, "0.0", "0"},
      {"bot_multiple_process", 0, "0.0", "0"},
      {"bot_multiple_process", "", "0.0", "0"},
      {"bot_multiple_process", Value::array(), "0.0", "0"},
      {"bot_multiple_process", true, "1.0", "1"},
      {"notification_enable", true, "1.0", "true"},
      {"notification_enable", false, "0.0", "false"},
      {"notification_enable", "0", "0.0", "false"},
      {"notification_enable", 2, "2.0", "true"},
      {"theme_count", 7, "7.0", "7.0"},
      {"flag", true, "1.0", "1.0"},
      {"theme", "dark", "'dark'", "\"dark\""},
      {"five", "5", "5.0", "5.0"},
      {"half", "2.5", "2.5", "2.5"},
      {"layout", Value{{"columns", Value::array({"Name", "Saldo"})}, {"dense", true}},
       R"('{"columns":["Name","Saldo"],"dense":true}')", R"({"columns":["Name","Saldo"],"dense":true})"},
  };
  OtherProgram other(file_);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.given.dump());
    SettingModel::update_setting(c.key, c.given);
    EXPECT_EQ(other.text(std::string("SELECT quote(Value) FROM Settings WHERE Key = '") + c.key + "'"), c.stored);
    EXPECT_EQ(SettingModel::get_setting(c.key).dump(), c.read_back);
    EXPECT_EQ(rows_of(c.key), 1);
  }
}

TEST_F(SettingModelTest, AbsentKeyGivesTheFallback) {
  EXPECT_TRUE(SettingModel::get_setting("bot_multiple_process").is_null());
  EXPECT_EQ(SettingModel::get_setting("bot_multiple_process", 5), 5);
  EXPECT_EQ(SettingModel::get_setting("anything", "fallback"), "fallback");
  SettingModel::update_setting("bot_multiple_process", 2);
  EXPECT_EQ(SettingModel::get_setting("bot_multiple_process", 5), 2);
  EXPECT_EQ(rows_of("anything"), 0);
}

TEST_F(SettingModelTest, RefusedValuesStoreNothing) {
  struct Case {
    const char* key;
    Value given;
    bool conversion;  // refused by the conversion (else by the database)
  };
  const Case cases[] = {
      {"notification_enable", "yes", true},       {"notification_enable", "3.5", true},
      {"bot_multiple_process", "1e3", true},       {"bot_multiple_process", "99999999999999999999", true},
      {"bot_multiple_process", Value::array({1}), true}, {"bot_multiple_process", Value{{"a", 1}}, true},
      {"theme", nullptr, false},                   {"theme", Value::array({1, 2}), false},
  };
  SettingModel::update_setting("notification_enable", true);
  SettingModel::update_setting("bot_multiple_process", 4);
  SettingModel::update_setting("theme", "dark");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.given.dump());
    if (c.conversion)
      EXPECT_THROW(SettingModel::update_setting(c.key, c.given), std::invalid_argument);
    else
      EXPECT_THROW(SettingModel::update_setting(c.key, c.given), DatabaseError);
    EXPECT_EQ(rows_of(c.key), 1);
  }
  EXPECT_EQ(SettingModel::get_setting("notification_enable"), true);
  EXPECT_EQ(SettingModel::get_setting("bot_multiple_process"), 4);
  EXPECT_EQ(SettingModel::get_setting("theme"), "dark");
  // Never stored before: still absent.
  EXPECT_THROW(SettingModel::update_setting("fresh", nullptr), DatabaseError);
  EXPECT_EQ(rows_of("fresh"), 0);
}

TEST_F(SettingModelTest, StoredJsonNullCountsAsPresent) {
  SettingModel::insert({{"Key", "theme"}, {"Value", "null"}});
  EXPECT_TRUE(SettingModel::get_setting("theme", "fallback").is_null());
  SettingModel::update_setting("theme", "light");
  EXPECT_EQ(rows_of("theme"), 1);
  EXPECT_EQ(SettingModel::get_setting("theme"), "light");
}

TEST_F(SettingModelTest, DuplicateRowsReadTheFirstAndAreAllChanged) {
  // Rows an older program may have left behind: the first in storage order is the one read.
  SettingModel::insert({{"Key", "bot_multiple_process"}, {"Value", 3}});
  SettingModel::insert({{"Key", "bot_multiple_process"}, {"Value", 9}});
  EXPECT_EQ(SettingModel::get_setting("bot_multiple_process"), 3);
  SettingModel::update_setting("bot_multiple_process", 6);
  EXPECT_EQ(OtherProgram(file_).text("SELECT group_concat(Value) FROM Settings WHERE Key = 'bot_multiple_process'"), "6.0,6.0");
}

TEST_F(SettingModelTest, TypedReadsOfOddStoredValues) {
  struct Case {
    const char* key;
    Value stored;
    const char* read_back;
  };
  const Case cases[] = {
      {"bot_multiple_process", "[]", "0"},   {"bot_multiple_process", "\"12\"", "12"}, {"bot_multiple_process", "true", "1"},
      {"notification_enable", "\"\"", "false"}, {"notification_enable", "{}", "false"}, {"notification_enable", "\"no\"", "true"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.stored.dump());
    OtherProgram(file_).must(std::string("DELETE FROM Settings WHERE Key = '") + c.key + "'");
    SettingModel::insert({{"Key", c.key}, {"Value", c.stored}});
    EXPECT_EQ(SettingModel::get_setting(c.key).dump(), c.read_back);
  }
}

TEST_F(SettingModelTest, ConcurrentChangesOfOneKeyKeepOneRow) {
  constexpr int kThreads = 8;
  for (int round = 0; round < 5; ++round) {
    const std::string key = "shared_" + std::to_string(round);
    std::latch start(kThreads);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        try {
          SettingModel::update_setting(key, t);
        } catch (const std::exception&) {
          ++failures;
        }
      });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0) << key;
    EXPECT_EQ(rows_of(key), 1) << key;
  }
}

}  // namespace
}  // namespace kiosdeck::database
