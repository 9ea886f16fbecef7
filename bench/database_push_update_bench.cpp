// Flushing the pending profile updates against the bare SQLite C API.
//
// push_update writes 1,000 queued rows (Id and all 13 columns, as the bot's refreshes queue them)
// in one scope. The baseline runs the same 1,000 UPDATE statements in one transaction straight
// through sqlite3, with its values in plain C++ fields: open, BEGIN IMMEDIATE, prepare once,
// bind (texts without copies), step and reset per row, COMMIT, close. Both write the same file;
// the ratio is the cost of the queue's own records and the scope around them. Target: <= 1.2.
//
// The file lives in the temporary folder; with TMPDIR=/dev/shm the disk drops out and the ratio
// shows the CPU cost alone.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "database/connection.h"
#include "database/database_path.h"
#include "database/profile.h"
#include "database/profile_model.h"
#include "database/stack_profile_update.h"

namespace db = kiosdeck::database;

namespace {

constexpr int kRows = 1000;
constexpr int kRuns = 61;

struct Status {
  std::int64_t id;
  std::string name, type, username, password;
  std::int64_t loggenin;
  std::string store_name;
  std::int64_t saldo, order_pending, chat, comment, is_active, last_update;
  std::string last_check;
};

Status status_of(std::int64_t id, int run) {
  return {id, "Profile #" + std::to_string(id), "shopee", "user" + std::to_string(id), "", 1, "Toko " + std::to_string(id),
          1000 * id + run, run % 7, run % 5, run % 3, 1, 0, std::to_string(20210914000000 + run)};
}

// The profile as the refresh hands it on: every column.
db::Profile profile_of(const Status& s) {
  return {.Id = s.id, .Name = s.name, .Type = s.type, .Username = s.username, .Password = s.password,
          .Loggenin = s.loggenin, .StoreName = s.store_name, .Saldo = s.saldo, .NotifOrderPending = s.order_pending,
          .NotifChat = s.chat, .NotifComment = s.comment, .IsActive = s.is_active, .LastUpdate = s.last_update,
          .LastCheck = s.last_check};
}

void check(sqlite3* handle, int rc, int expected = SQLITE_OK) {
  if (rc != expected) throw std::runtime_error(sqlite3_errmsg(handle));
}

void bare_sqlite_flush(const std::filesystem::path& file, const std::vector<Status>& rows) {
  sqlite3* handle = nullptr;
  check(handle, sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr));
  sqlite3_busy_timeout(handle, 2000);
  check(handle, sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
  sqlite3_stmt* statement = nullptr;
  check(handle, sqlite3_prepare_v2(handle,
                                   "UPDATE Profiles SET Name = ?, Type = ?, Username = ?, Password = ?, Loggenin = ?, StoreName = ?, "
                                   "Saldo = ?, NotifOrderPending = ?, NotifChat = ?, NotifComment = ?, IsActive = ?, "
                                   "LastUpdate = ?, LastCheck = ? WHERE Id = ?",
                                   -1, &statement, nullptr));
  auto text = [&](int index, const std::string& value) {
    sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
  };
  for (const auto& s : rows) {
    text(1, s.name);
    text(2, s.type);
    text(3, s.username);
    text(4, s.password);
    sqlite3_bind_int64(statement, 5, s.loggenin);
    text(6, s.store_name);
    sqlite3_bind_int64(statement, 7, s.saldo);
    sqlite3_bind_int64(statement, 8, s.order_pending);
    sqlite3_bind_int64(statement, 9, s.chat);
    sqlite3_bind_int64(statement, 10, s.comment);
    sqlite3_bind_int64(statement, 11, s.is_active);
    sqlite3_bind_int64(statement, 12, s.last_update);
    text(13, s.last_check);
    sqlite3_bind_int64(statement, 14, s.id);
    check(handle, sqlite3_step(statement), SQLITE_DONE);
    sqlite3_reset(statement);
  }
  sqlite3_finalize(statement);
  check(handle, sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr));
  sqlite3_close_v2(handle);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> samples) {
  std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
  return samples[samples.size() / 2];
}

}  // namespace

int main() {
  const kiosdeck::testing::TempDir folder;
  const auto file = folder / "database.db";
  db::set_database_path(file);

  db::ProfileModel::install(false);
  db::with_connection([](db::Cursor& cursor) {
    for (int id = 1; id <= kRows; ++id) db::ProfileModel::insert(cursor, profile_of(status_of(id, 0)));
  });

  // Every flush writes new values (a write of unchanged rows costs less), and the two take turns
  // going first.
  std::vector<double> ours, bare;
  for (int run = 1; run <= kRuns + 2; ++run) {
    std::vector<Status> for_ours, for_bare;
    for (int id = 1; id <= kRows; ++id) {
      for_ours.push_back(status_of(id, 2 * run));
      for_bare.push_back(status_of(id, 2 * run + 1));
    }
    for (const auto& s : for_ours) db::StackProfileUpdate::update(db::update_of(profile_of(s)));
    const auto time_ours = [&] {
      const auto start = std::chrono::steady_clock::now();
      db::StackProfileUpdate::push_update();
      return seconds_since(start);
    };
    const auto time_bare = [&] {
      const auto start = std::chrono::steady_clock::now();
      bare_sqlite_flush(file, for_bare);
      return seconds_since(start);
    };
    double a, b;
    if (run % 2 == 0) {
      a = time_ours();
      b = time_bare();
    } else {
      b = time_bare();
      a = time_ours();
    }
    if (run > 2) {  // the first two runs warm up
      ours.push_back(a);
      bare.push_back(b);
    }
  }

  const double ours_median = median(ours);
  const double bare_median = median(bare);
  std::printf("push_update of %d queued rows: %.3f ms (median of %d)\n", kRows, ours_median * 1e3, kRuns);
  std::printf("same UPDATEs through the sqlite3 C API: %.3f ms\n", bare_median * 1e3);
  std::printf("ratio push_update / bare sqlite3: %.3f (target <= 1.2)\n", ours_median / bare_median);

  db::set_database_path({});
  return 0;
}
