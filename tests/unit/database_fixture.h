#pragma once
// Shared by the database tests: a fresh database file in a temporary folder per test, and a
// second, independent SQLite connection playing "another program" on the same file.
#include <sqlite3.h>
#include <stdlib.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "database/database_path.h"
#include "platform/files.h"
#include "platform/path_text.h"

namespace kiosdeck::database::testing {

class TempFolder {
 public:
  TempFolder() {
    auto made = platform::make_unique_folder(std::filesystem::temp_directory_path(), "kiosdeck-db-");
    if (!made) throw std::runtime_error("mkdtemp failed");
    path_ = *made;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A plain sqlite3 connection, independent of the module under test.
class OtherProgram {
 public:
  explicit OtherProgram(const std::filesystem::path& file, int busy_timeout_ms = 0) {
    if (sqlite3_open(platform::path_text(file).c_str(), &db_) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_));
    sqlite3_busy_timeout(db_, busy_timeout_ms);
  }
  ~OtherProgram() { sqlite3_close_v2(db_); }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  // Runs SQL text; returns SQLite's result code.
  int exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }
  void must(const std::string& sql) {
    if (exec(sql) != SQLITE_OK) throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
  }
  // The first column of the first row as text ("NULL" for null, "" for no row).
  std::string text(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_));
    std::string out;
    if (sqlite3_step(statement) == SQLITE_ROW) {
      const auto* value = sqlite3_column_text(statement, 0);
      out = value != nullptr ? reinterpret_cast<const char*>(value) : "NULL";
    }
    sqlite3_finalize(statement);
    return out;
  }
  std::int64_t number(const std::string& sql) { return std::stoll(text(sql)); }

 private:
  sqlite3* db_ = nullptr;
};

// The database header's file change counter: +1 for every committed write transaction.
inline std::uint32_t file_change_counter(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::array<unsigned char, 28> header{};
  if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) return 0;  // empty or new file
  return (std::uint32_t{header[24]} << 24) | (std::uint32_t{header[25]} << 16) | (std::uint32_t{header[26]} << 8) | header[27];
}

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override { set_database_path(file_); }
  void TearDown() override { set_database_path({}); }

  TempFolder folder_;
  std::filesystem::path file_ = folder_.path() / "database.db";
};

}  // namespace kiosdeck::database::testing
