// The status history's costs, each as a ratio against a baseline of the same run:
// 1. bot passes over 200 Shopee profiles (loopback seller centre, 5 ms a request), history on
//    ÷ off, on with a clock that moves an hour between flushes so that every refresh stores a
//    point (the writer's worst case) (target <= 1.03);
// 2. bytes per idle profile and day: 1,000 profiles whose values never change, flushed every 10
//    minutes of virtual time for 30 days; the table's pages over profiles x days;
// 3. the dashboard over 10,000 active profiles and 90 days (a point every 6 hours each: 3.6 million
//    points), the handler's whole answer ÷ the same aggregation as one bare SQLite query
//    (target <= 1.5).
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include <unistd.h>

#include "fakes/shopee_seller_fake.h"

#include "bench_fixtures.h"
#include "bench_timing.h"
#include "pass_clock.h"
#include "botengine/parallel_method.h"
#include "database/connection.h"
#include "database/profile_model.h"
#include "database/profile_table.h"
#include "database/setting_model.h"
#include "database/stack_profile_update.h"
#include "history/history_reader.h"
#include "history/history_recorder.h"
#include "history/history_table.h"
#include "support/installation.h"
#include "webhandlers/webapi/history_handler.h"

namespace {

namespace fs = std::filesystem;
using kiosdeck::bench::cookie;
using kiosdeck::bench::PassClock;
using kiosdeck::botengine::ParallelMethod;
using kiosdeck::database::StackProfileUpdate;
using kiosdeck::history::HistoryRecorder;
using kiosdeck::testing::MonitorEnv;
using Clock = std::chrono::steady_clock;

constexpr int PROFILES = 200;
constexpr int CHILDREN = 20;

// Times one sweep, from starting the checkers to the moment the pass clock has counted every pass.
// Stopping the loop and waiting up to five minutes for it to end both come after the end time is
// taken, so shutdown is not part of the result.
double sweep_seconds(PassClock& clock) {
  // Ceiling division: (200 + 19) / 20 = 10 passes; any remainder of profiles would still need one
  // more pass.
  const int passes = (PROFILES + CHILDREN - 1) / CHILDREN;
  // Resetting before start keeps counts from the previous sweep from ending this wait early.
  clock.reset();
  const auto start = Clock::now();
  ParallelMethod::start(CHILDREN);
  const auto end = clock.wait_for(passes);
  ParallelMethod::stop();
  ParallelMethod::wait_loop_ended(std::chrono::minutes(5));
  return std::chrono::duration<double>(end - start).count();
}

// Builds one installation with 200 Shopee profiles that all share the same 20-cookie session, then
// times sweeps with the history recorder attached and detached.
void pass_ratio(const std::string& origin) {
  kiosdeck::testing::InstallationOptions options;
  options.env = {{"KIOSDECK_SHOPEE_SELLER_ORIGIN", origin}};
  // A memory-backed folder, where the system has one, keeps the disk syncs of each flush's
  // transaction out of both timings.
  if (fs::is_directory("/dev/shm")) options.parent = "/dev/shm";
  options.log_level = kiosdeck::prettylog::Level::INFO;
  options.encrypt_exceptions = true;
  MonitorEnv place(std::move(options));
  kiosdeck::database::SettingModel::update_setting(kiosdeck::database::NOTIFICATION_ENABLE, false);
  const auto cookies = kiosdeck::bench::session_cookies(cookie("SPC_CDS", "5f1c2a9e-77aa-4b1e-9d1c-0c1b2a3d4e5f"), "SPC_X", 20);
  for (int i = 0; i < PROFILES; ++i) {
    const auto row = place.add_profile({{"Name", "Toko " + std::to_string(i)}, {"Type", "shopee"}});
    place.write_session(row["Id"], cookies);
  }

  PassClock clock;
  // Every finished loop item counts as a pass, and a zero looping delay starts the next pass at
  // once, so a sweep's time holds only work and latency.
  ParallelMethod::set_on_loop_item_end([&](const auto&) { clock.pass_done(); }, "pass_clock");
  ParallelMethod::set_looping_delay(std::chrono::milliseconds(0));
  // Each call to the recorder's clock moves the virtual time one hour forward, so every flush
  // looks an hour later than the one before and stores a point for every refreshed profile; the
  // first call returns 1,700,003,600.
  std::atomic<std::int64_t> virtual_now{1'700'000'000};
  auto recorder = std::make_shared<HistoryRecorder>([&] { return virtual_now += 3600; });

  constexpr int ROUNDS = 7;
  std::vector<double> on, off;
  for (int round = -1; round < ROUNDS; ++round) {  // round -1 warms files and connections up
    // On and off alternate within each round, so a drift in machine load weighs on both lists
    // alike; the observer is cleared before the off sweep.
    StackProfileUpdate::set_flush_observer(recorder);
    const double with = sweep_seconds(clock);
    StackProfileUpdate::set_flush_observer(nullptr);
    const double without = sweep_seconds(clock);
    if (round >= 0) {
      on.push_back(with);
      off.push_back(without);
    }
  }
  // A ratio of medians: 110 ms on over 108 ms off gives about 1.019, within 1.03.
  const double ratio = kiosdeck::bench::median(on) / kiosdeck::bench::median(off);
  std::printf("bot pass, %d profiles, N = %d, a point for every refresh: history on / off = %.4f "
              "(on %.1f ms, off %.1f ms a sweep; target <= 1.03: %s)\n",
              PROFILES, CHILDREN, ratio, kiosdeck::bench::median(on) * 1e3, kiosdeck::bench::median(off) * 1e3,
              kiosdeck::bench::verdict(ratio <= 1.03));
}

// The rows of a flush as the refresh queues them (Id and the five status columns suffice here).
std::vector<StackProfileUpdate::PendingUpdate> idle_rows(int profiles) {
  // Built once and reused for every flush, so the recorder sees the same values each time.
  std::vector<StackProfileUpdate::PendingUpdate> rows(static_cast<std::size_t>(profiles));
  for (int i = 0; i < profiles; ++i) {
    auto& row = rows[static_cast<std::size_t>(i)];
    const std::uint8_t columns[] = {4, 6, 7, 8, 9};  // Loggenin, Saldo and the three counters
    for (const auto c : columns) row.columns[row.column_count++] = c;
    // Saldo differs between profiles (12,500,000 plus the index) but never between flushes.
    row.values = {std::int64_t{1}, std::int64_t{12'500'000 + i}, std::int64_t{3}, std::int64_t{1}, std::int64_t{0},
                  std::int64_t{i + 1}};
  }
  return rows;
}

// Sums the pages that ProfileHistory takes, through SQLite's dbstat table. If the query gives no
// integer, as SUM does when no rows match, the result is 0.
std::int64_t table_bytes(const fs::path& file) {
  std::int64_t bytes = 0;
  kiosdeck::database::with_connection(file, [&](kiosdeck::database::Cursor& cursor) {
    const auto total = cursor.fetch_value("SELECT SUM(pgsize) AS b FROM dbstat WHERE name = 'ProfileHistory'");
    const auto* sum = total ? std::get_if<std::int64_t>(&*total) : nullptr;
    bytes = sum != nullptr ? *sum : 0;
  });
  return bytes;
}

void bytes_per_idle_day(const fs::path& folder) {
  constexpr int IDLE_PROFILES = 1000, DAYS = 30, FLUSH_MINUTES = 10;
  const fs::path file = folder / "idle.db";
  std::int64_t now = 1'700'000'000;
  HistoryRecorder recorder([&] { return now; });
  const auto rows = idle_rows(IDLE_PROFILES);
  // A flush every 10 minutes for 30 days: 30 x 24 x 60 / 10 = 4,320 flushes, each in its own
  // connection, with `now` moved 600 seconds forward after each one.
  for (int flush = 0; flush < DAYS * 24 * 60 / FLUSH_MINUTES; ++flush, now += FLUSH_MINUTES * 60) {
    kiosdeck::database::with_connection(file, [&](kiosdeck::database::Cursor& cursor) {
      // Only the first flush creates the Profiles table and its 1,000 rows in the new file; later
      // flushes find them there.
      if (flush == 0) {
        cursor.run(kiosdeck::database::PROFILES_SCHEMA);
        for (int i = 0; i < IDLE_PROFILES; ++i)
          cursor.run("INSERT INTO Profiles (Name, Type, Username, Password, Loggenin, StoreName, Saldo, NotifOrderPending, "
                     "NotifChat, NotifComment, IsActive, LastUpdate, LastCheck) VALUES ('p', 'shopee', 'u', '', 1, '', 0, 0, 0, 0, 1, 0, 0)");
      }
      recorder.on_flush(cursor, rows);
    });
  }
  // Bytes over profile-days: 21,000,000 bytes over 1,000 x 30 would give exactly 700, the stated
  // bound.
  const double per_day = static_cast<double>(table_bytes(file)) / (IDLE_PROFILES * DAYS);
  std::printf("idle profile: %.0f bytes a profile and day (%d profiles, %d days, a flush every %d minutes; stated bound 700: %s)\n",
              per_day, IDLE_PROFILES, DAYS, FLUSH_MINUTES, kiosdeck::bench::verdict(per_day <= 700));
}

// 10,000 profiles, a point every 6 hours for 90 days, written in key order in one transaction.
void fill_dashboard_store(const fs::path& file, std::int64_t now) {
  constexpr int MANY = 10000;
  kiosdeck::database::with_connection(file, [&](kiosdeck::database::Cursor& cursor) {
    cursor.run(kiosdeck::database::PROFILES_SCHEMA);
    kiosdeck::history::install_history_table(cursor);
    auto profile = cursor.prepare("INSERT INTO Profiles (Id, Name, Type, Username, Password, Loggenin, StoreName, Saldo, "
                                  "NotifOrderPending, NotifChat, NotifComment, IsActive, LastUpdate, LastCheck) "
                                  "VALUES (?, 'p', 'shopee', 'u', '', 0, '', 0, 0, 0, 0, 1, 0, 0)");
    auto point = cursor.prepare("INSERT INTO ProfileHistory VALUES (?, ?, ?, ?, ?, ?, ?)");
    // Each profile gets one Profiles row, then a point every 21,600 seconds (6 hours) from 91 days
    // before `now`: 364 or 365 points a profile, about 3.6 million in all, written through two
    // statements prepared once.
    for (std::int64_t id = 1; id <= MANY; ++id) {
      const std::array<kiosdeck::database::SqlValue, 1> key = {id};
      profile.run(std::span<const kiosdeck::database::SqlValue>(key));
      // The start is shifted by id % 21600, so different profiles' points fall at different
      // seconds. Starting 91 days back reaches one day beyond the 90 that the dashboard is asked
      // for.
      for (std::int64_t t = now - 91 * 86400 + id % 21600; t <= now; t += 21600) {
        // Loggenin is 0 when (t / 21600 + id) is a multiple of 3. Saldo changes every hour and
        // stays between 0 and 999,000. The three counters are t % 7, t % 5 and 0.
        const std::array<kiosdeck::database::SqlValue, 7> values = {
            id, t, std::int64_t{(t / 21600 + id) % 3 == 0 ? 0 : 1}, std::int64_t{(t / 3600 + id) % 1000 * 1000},
            std::int64_t{t % 7}, std::int64_t{t % 5}, std::int64_t{0}};
        point.run(std::span<const kiosdeck::database::SqlValue>(values));
      }
    }
  });
}

// The same aggregation written as one plain query, run through SQLite's C interface.
double bare_query_ns(const fs::path& file, std::int64_t now, std::int64_t& saldo_total) {
  const std::vector<std::int64_t> ends = kiosdeck::history::period_ends(90, now);
  // The period ends go into the query as one JSON array text, such as [e1,e2], which json_each
  // turns into rows.
  std::string list = "[";
  // A comma goes before every value except the first, since after the opening bracket alone the
  // size is 1.
  for (const auto e : ends) list += (list.size() > 1 ? "," : "") + std::to_string(e);
  list += "]";
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  // The join order fixed as the program fixes it, over all profiles in one statement.
  const char* sql =
      "SELECT e.value, SUM(h.Loggenin = 1), SUM(MAX(h.Saldo, 0)), SUM(MAX(h.NotifOrderPending, 0)), "
      "SUM(MAX(h.NotifChat, 0)), SUM(MAX(h.NotifComment, 0)) "
      "FROM json_each(?1) e CROSS JOIN Profiles p CROSS JOIN ProfileHistory h "
      "WHERE +p.IsActive = 1 AND h.ProfileId = p.Id AND h.T = "
      "(SELECT MAX(T) FROM ProfileHistory WHERE ProfileId = p.Id AND T <= e.value) "
      "GROUP BY e.value ORDER BY e.value";
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
  // Opening the file and preparing the statement stay outside the timed part; only binding,
  // stepping through every row and resetting are timed.
  const double ns = kiosdeck::bench::time_once_ns([&] {
    sqlite3_bind_text(statement, 1, list.c_str(), -1, SQLITE_TRANSIENT);
    std::int64_t total = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) total += sqlite3_column_int64(statement, 2);
    sqlite3_reset(statement);
    // The sum of the Saldo column over all periods is handed back so that the report can check
    // that both paths reach the same totals.
    saldo_total = total;
  });
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return ns;
}

void dashboard_ratio(const fs::path& folder) {
  const fs::path file = folder / "dashboard.db";
  const std::int64_t now = 1'700'000'000;
  fill_dashboard_store(file, now);
  // The handler finds the database through the global path, so the path is pointed at this file
  // and cleared once the rounds are done.
  kiosdeck::database::set_database_path(file);
  std::vector<double> handler, bare;
  std::int64_t handler_saldo = 0, bare_saldo = 0;
  // Round -1 is a warm-up whose times are dropped; the five rounds after it are kept.
  for (int round = -1; round < 5; ++round) {
    const double h = kiosdeck::bench::time_once_ns([&] {
      // The timed part also parses the handler's JSON body and sums the Saldo of its points, so
      // the handler's side includes reading its own answer back.
      const auto response = kiosdeck::webhandlers::HistoryHandler::answer(kiosdeck::services::HistoryService(), "dashboard", false, std::string("90"), now);
      handler_saldo = 0;
      const auto answer = nlohmann::json::parse(response.body);
      for (const auto& point : answer["data"]["points"]) handler_saldo += point["Saldo"].get<std::int64_t>();
    });
    const double b = bare_query_ns(file, now, bare_saldo);
    if (round >= 0) {
      handler.push_back(h);
      bare.push_back(b);
    }
  }
  kiosdeck::database::set_database_path({});
  const double ratio = kiosdeck::bench::median(handler) / kiosdeck::bench::median(bare);
  std::printf("dashboard, 10000 profiles, 90 days: handler / bare SQLite = %.3f (handler %.0f ms, bare %.0f ms; "
              "target <= 1.5: %s; same sums: %s)\n",
              ratio, kiosdeck::bench::median(handler) / 1e6, kiosdeck::bench::median(bare) / 1e6,
              kiosdeck::bench::verdict(ratio <= 1.5), handler_saldo == bare_saldo ? "yes" : "NO");
}

}  // namespace

int main() {
  // The process id in the folder name keeps runs that happen at the same time from sharing files.
  const fs::path folder = fs::temp_directory_path() / ("kiosdeck-history-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  bytes_per_idle_day(folder);
  dashboard_ratio(folder);
  {
    kiosdeck::testing::ShopeeSellerFake fake;
    fake.server().set_latency(std::chrono::milliseconds(5));
    pass_ratio(fake.origin());
    // The fake lives only in this scope, and its server is stopped before the fake is destroyed.
    fake.server().stop();
  }
  fs::remove_all(folder);
  // The load average is printed with the results to show how busy the machine was while the ratios
  // were taken.
  std::printf("load average: %s\n", kiosdeck::bench::load_average().c_str());
  return 0;
}
