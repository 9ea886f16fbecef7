// The status history on a real database file: what a flush records, what the readers answer.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/connection.h"
#include "database/profile.h"
#include "database/profile_model.h"
#include "database/stack_profile_update.h"
#include "database_fixture.h"
#include "history/history_csv.h"
#include "history/history_reader.h"
#include "history/history_recorder.h"
#include "history/history_removal.h"
#include "history/history_table.h"

namespace kiosdeck::history {
namespace {

using database::ProfileModel;
using database::ProfileUpdate;
using database::StackProfileUpdate;
using Values = std::array<std::int64_t, 5>;

constexpr std::int64_t T0 = 1'780'000'000;  // 2026-05-28 20:26:40 UTC

// An update as the refresh queues it: every column.
ProfileUpdate status_update(std::int64_t id, const Values& v) {
  database::Profile profile;
  profile.Id = id;
  profile.Loggenin = v[0];
  profile.Saldo = v[1];
  profile.NotifOrderPending = v[2];
  profile.NotifChat = v[3];
  profile.NotifComment = v[4];
  profile.LastCheck = std::string("20260101000000");
  return database::update_of(profile);
}

class HistoryTest : public database::testing::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    setenv("TZ", "UTC", 1);
    tzset();
    ProfileModel::install();  // profiles 1, 2, 3
    StackProfileUpdate::set_flush_observer(recorder_);
  }
  void TearDown() override {
    StackProfileUpdate::set_flush_observer(nullptr);
    DatabaseTest::TearDown();
  }
  void refresh(std::int64_t id, const Values& v) {
    StackProfileUpdate::update(status_update(id, v));
    StackProfileUpdate::push_update();
  }
  std::vector<StatusPoint> all_points(std::int64_t id) { return profile_points(id, MAX_DAYS, now_).value(); }
  void store(std::int64_t id, std::int64_t t, const Values& v) {
    database::with_connection([&](database::Cursor& cursor) {
      install_history_table(cursor);
      cursor.run("INSERT INTO ProfileHistory VALUES (?, ?, ?, ?, ?, ?, ?)", {id, t, v[0], v[1], v[2], v[3], v[4]});
    });
  }

  std::int64_t now_ = T0;
  std::shared_ptr<HistoryRecorder> recorder_ = std::make_shared<HistoryRecorder>([this] { return now_; });
};

TEST_F(HistoryTest, FlushStoresAPointOnlyOnAChangeOrAfterAnHour) {
  struct Step {
    const char* what;
    std::int64_t advance;
    Values read;
    bool stored;
    Values kept;  // the values of the profile's last point afterwards
  };
  const std::vector<Step> steps = {
      {"first refresh", 0, {1, 1000, 0, 0, 0}, true, {1, 1000, 0, 0, 0}},
      {"nothing changed", 10, {1, 1000, 0, 0, 0}, false, {1, 1000, 0, 0, 0}},
      {"balance rose", 10, {1, 1500, 0, 0, 0}, true, {1, 1500, 0, 0, 0}},
      {"balance unreadable", 10, {1, -2, 0, 0, 0}, false, {1, 1500, 0, 0, 0}},
      {"counters unreadable", 10, {-1, 1500, -1, -2, -1}, false, {1, 1500, 0, 0, 0}},
      {"59 minutes idle", 3540 - 30, {1, 1500, 0, 0, 0}, false, {1, 1500, 0, 0, 0}},
      {"an hour idle, balance unreadable", 3600 - 3540 + 30, {1, -1, 0, 0, 0}, true, {1, 1500, 0, 0, 0}},
      {"new order", 5, {1, 1500, 2, 0, 0}, true, {1, 1500, 2, 0, 0}},
      {"logged out", 5, {0, 1500, 2, 0, 0}, true, {0, 1500, 2, 0, 0}},
      {"chat and comment", 5, {0, 1500, 2, 3, 1}, true, {0, 1500, 2, 3, 1}},
  };
  std::size_t expected_count = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    now_ += step.advance;
    refresh(1, step.read);
    expected_count += step.stored ? 1 : 0;
    const auto points = all_points(1);
    ASSERT_EQ(points.size(), expected_count);
    EXPECT_EQ(points.back().values, step.kept);
    if (step.stored) {
      EXPECT_EQ(points.back().t, now_);
    }
  }
  EXPECT_EQ(database::to_json(*ProfileModel::find(1)).at("NotifComment"), 1);  // the profile rows were written too
}

TEST_F(HistoryTest, APointSurvivesARestartOfTheRecorder) {
  refresh(2, {1, 700, 0, 0, 0});
  // A new program reads the last point from the table: same values, same hour, nothing stored.
  recorder_ = std::make_shared<HistoryRecorder>([this] { return now_; });
  StackProfileUpdate::set_flush_observer(recorder_);
  now_ += 60;
  refresh(2, {1, 700, 0, 0, 0});
  EXPECT_EQ(all_points(2).size(), 1u);
}

TEST_F(HistoryTest, AWindowStartsWithTheLastPointBeforeIt) {
  now_ = T0 + 10 * 86400;
  store(1, T0, {1, 10, 0, 0, 0});                // long before
  store(1, now_ - 3 * 86400, {1, 20, 0, 0, 0});  // the last one before a 2-day window
  store(1, now_ - 86400 - 3600, {1, 30, 0, 0, 0});
  store(1, now_ - 60, {0, 40, 0, 0, 0});
  store(2, now_ - 60, {1, 99, 0, 0, 0});  // another profile

  const struct {
    int days;
    std::vector<std::int64_t> saldo;
  } cases[] = {{1, {30, 40}}, {2, {20, 30, 40}}, {3, {10, 20, 30, 40}}, {400, {10, 20, 30, 40}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.days);
    std::vector<std::int64_t> saldo;
    const auto points = profile_points(1, c.days, now_);
    ASSERT_TRUE(points.has_value());
    for (const auto& point : *points) saldo.push_back(point.values[1]);
    EXPECT_EQ(saldo, c.saldo);
  }
  EXPECT_FALSE(profile_points(99, 7, now_).has_value());
  EXPECT_TRUE(profile_points(3, 7, now_).value().empty());
}

TEST_F(HistoryTest, DeletingProfilesDeletesTheirPointsAndOldPointsArePruned) {
  now_ = T0 + 500 * 86400;
  store(1, T0, {1, 1, 0, 0, 0});                   // 500 days old
  store(1, now_ - 401 * 86400, {1, 2, 0, 0, 0});  // past the 400 days
  store(1, now_ - 399 * 86400, {1, 3, 0, 0, 0});
  store(2, now_ - 86400, {1, 4, 0, 0, 0});
  store(3, now_ - 86400, {1, 5, 0, 0, 0});

  refresh(1, {1, 3, 0, 0, 0});  // a flush prunes, and its hour-old point is kept again
  std::vector<std::int64_t> saldo;
  for (const auto& point : all_points(1)) saldo.push_back(point.values[1]);
  EXPECT_EQ(saldo, (std::vector<std::int64_t>{3, 3}));

  const std::vector<std::string> keys = {"2", "42"};
  delete_profile_points(keys);
  EXPECT_TRUE(all_points(2).empty());
  EXPECT_EQ(all_points(3).size(), 1u);

  // A refresh that ends after its profile was deleted leaves no point behind.
  ProfileModel::delete_by_id(2);
  refresh(2, {1, 9, 0, 0, 0});
  EXPECT_EQ(database::testing::OtherProgram(file_).number("SELECT COUNT(*) FROM ProfileHistory WHERE ProfileId = 2"), 0);
}

TEST_F(HistoryTest, DashboardSumsTheActiveProfilesLastPointsPerPeriod) {
  // Hour boundaries H1 < H2 < H3 in the last day; now is 30 minutes past H3.
  const std::int64_t h3 = (T0 / 3600 + 1) * 3600;
  now_ = h3 + 1800;
  const std::int64_t h1 = h3 - 7200, h2 = h3 - 3600;
  store(1, now_ - 2 * 86400, {1, 100, 1, 0, 0});  // before the window: counts from the start
  store(1, h2 - 10, {0, 150, 0, 2, 0});
  store(2, h1 - 10, {1, -1, 3, 1, 1});  // unreadable balance adds nothing
  store(2, h3 + 60, {1, 500, 0, 0, 4});
  store(3, h1 - 10, {1, 1000, 9, 9, 9});  // inactive below: never counted
  ProfileModel::set_profile_active(2);

  std::map<std::int64_t, Values> expected = {
      {h1, {2, 100, 4, 1, 1}},
      {h2, {1, 150, 3, 3, 1}},
      {h3, {1, 150, 3, 3, 1}},
      {now_, {1, 650, 0, 2, 4}},
  };
  const auto points = dashboard_points(1, now_);
  ASSERT_EQ(points.size(), 25u);  // 24 hour ends and now
  EXPECT_EQ(points.front().t, now_ - 86400 + 1800);
  EXPECT_EQ(points.back().t, now_);
  for (const auto& point : points) {
    if (auto found = expected.find(point.t); found != expected.end()) {
      SCOPED_TRACE(point.t);
      EXPECT_EQ(point.values, found->second);
    } else if (point.t < h1) {
      EXPECT_EQ(point.values, (Values{1, 100, 1, 0, 0})) << point.t;  // profile 2 not yet seen
    }
  }
  // Beyond 30 days: one point per local midnight, then now.
  const auto daily = period_ends(90, now_);
  ASSERT_EQ(daily.size(), 91u);
  EXPECT_EQ(daily.front() % 86400, 0);
  EXPECT_EQ(daily.back(), now_);
}

TEST_F(HistoryTest, DashboardAddsUpProfilesReadInSlices) {
  // More profiles than one read takes for a 90-day window, each with its own balance.
  constexpr std::int64_t MANY = 1000;
  now_ = T0;
  database::with_connection([&](database::Cursor& cursor) {
    install_history_table(cursor);
    database::Profile profile;  // the defaults: active, never checked
    profile.Name = "p";
    profile.Type = "shopee";
    profile.Username = "u";
    auto point = cursor.prepare("INSERT INTO ProfileHistory VALUES (?, ?, 1, ?, 1, 0, 0)");
    for (std::int64_t id = 4; id < 4 + MANY; ++id) {
      ProfileModel::insert(cursor, profile);
      const std::array<database::SqlValue, 3> values = {id, now_ - 100 * 86400, id};
      point.run(values);
    }
  });
  const auto points = dashboard_points(90, now_);
  const std::int64_t saldo = (4 + 4 + MANY - 1) * MANY / 2;
  for (const auto& point : points) ASSERT_EQ(point.values, (Values{MANY, saldo, MANY, 0, 0})) << point.t;
}

TEST(HistoryCsvTest, LocalTimesAndValuesUnderAHeader) {
  setenv("TZ", "Asia/Jakarta", 1);
  tzset();
  const std::vector<StatusPoint> points = {{T0, {1, 1500, 2, 0, 0}}, {T0 + 61, {-1, 1500, 2, 3, 1}}};
  EXPECT_EQ(points_csv(points),
            "Waktu,Loggenin,Saldo,NotifOrderPending,NotifChat,NotifComment\r\n"
            "2026-05-29 03:26:40,1,1500,2,0,0\r\n"
            "2026-05-29 03:27:41,-1,1500,2,3,1\r\n");
}

}  // namespace
}  // namespace kiosdeck::history
