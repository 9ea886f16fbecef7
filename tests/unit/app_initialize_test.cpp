/*
 * Tests the application's start-up routine against throwaway folders. The fixture moves the
 * working directory into a fresh folder, points APPDATA and TEMP at other fresh folders, logs to a
 * file in the working folder and installs freshly built constants. Each initialize() then builds a
 * whole application and runs its start-up there. The tests cover a first start and a restart,
 * adding a dropped index to an existing database, installing a pending driver archive only when
 * every entry is sound, and reporting a data folder blocked by a file.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <zip.h>

#include "app/kiosdeck_app.h"
#include "app/service_assembly.h"
#include "configs/constants.h"
#include "database/connection.h"
#include "database/profile_model.h"
#include "database/setting_model.h"
#include "prettylog/setup.h"
#include "support/temp_dir.h"
#include "support/typed_profile.h"

using namespace kiosdeck;
using kiosdeck::testing::read_file;
using kiosdeck::testing::ScopedEnv;
using kiosdeck::testing::TempDir;
using kiosdeck::testing::write_file;

namespace {

// ASSERT_* in a void helper returns only from the helper, so a failure here still lets the calling
// test go on.
void make_zip(const std::filesystem::path& file, const std::vector<std::pair<std::string, std::string>>& entries) {
  int error = 0;
  zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(zip, nullptr);
  for (const auto& [name, content] : entries) {
    // A free flag of 0 leaves ownership with the caller. libzip reads the contents at zip_close,
    // while `entries` still holds them.
    zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
    ASSERT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8), 0);
  }
  ASSERT_EQ(zip_close(zip), 0);
}

// A working folder, data and temporary folders of its own, and the program's constants on them.
class Initialization : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old directory is restored in TearDown. Relative paths such as "driver/chromedriver"
    // resolve under work_.
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(work_.path());
    std::filesystem::create_directories(work_ / "html");
    ASSERT_TRUE(prettylog::setup_logging(work_ / "kiosdeck.log", prettylog::Level::DEBUG, true));
    // This runs after the members have set APPDATA and TEMP, so constants built here are built
    // with the test's folders in those variables.
    configs::set_constants(configs::build_constants());
  }
  void TearDown() override {
    prettylog::shutdown_logging();
    std::filesystem::current_path(old_cwd_);
  }
  void initialize() {
    // Each call builds a new application on the same folders and database, so a second call acts
    // as a restart.
    app::KiosDeckApp app(work_ / "html", app::build_services());
    app.app_initialize();
  }

  // data_ and temp_ are declared before the ScopedEnv members that use them. The variables are
  // therefore restored before those folders are removed.
  TempDir work_, data_, temp_;
  ScopedEnv appdata_{"APPDATA", (data_ / "roaming").string()};
  ScopedEnv tempvar_{"TEMP", (temp_ / "t").string()};
  std::filesystem::path old_cwd_;
};

}  // namespace

TEST_F(Initialization, FirstStartCreatesEverythingAndLaterStartsKeepSettings) {
  initialize();
  const auto& c = configs::constants();
  for (const auto& folder : {c.APP_DATA_PATH, c.TEMP_PATH, c.SESSIONS_PATH})
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
  EXPECT_TRUE(std::filesystem::exists(c.APP_DATABASE));
  const auto rows = kiosdeck::testing::stored_profiles();
  ASSERT_EQ(rows.size(), 3u);
  // Every default row starts active.
  for (const auto& row : rows) EXPECT_EQ(row["IsActive"], 1);
  EXPECT_EQ(database::SettingModel::get_setting(database::BOT_MULTIPLE_PROCESS), 5);
  EXPECT_EQ(database::SettingModel::get_setting(database::NOTIFICATION_ENABLE), true);

  database::SettingModel::update_setting(database::BOT_MULTIPLE_PROCESS, 3);
  database::SettingModel::update_setting(database::NOTIFICATION_ENABLE, false);
  // Profile 2 is deactivated before the restart. The check below expects start-up to make it
  // active again while the changed settings survive.
  database::ProfileModel::update({.Id = 2, .IsActive = 0});

  initialize();
  EXPECT_EQ(database::ProfileModel::all().size(), 3u) << "default rows are not added twice";
  EXPECT_EQ(database::SettingModel::get_setting(database::BOT_MULTIPLE_PROCESS), 3);
  EXPECT_EQ(database::SettingModel::get_setting(database::NOTIFICATION_ENABLE), false);
  EXPECT_EQ((*kiosdeck::testing::stored_profile(2))["IsActive"], 1);

  const auto log = read_file(work_ / "kiosdeck.log");
  EXPECT_NE(log.find("\troot\tINFO\t---------------------------\n"), std::string::npos);
  EXPECT_NE(log.find("\troot\tINFO\tKiosDeck 2.1.20  Started\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\troot\tDEBUG\tInitializing WSBroadcaster\n"), std::string::npos);
}

// A database made before the bot's pick had an index gains it at the next start, and the pick of
// the least recently checked profiles reads it instead of sorting the whole table.
TEST_F(Initialization, StartAddsTheCheckOrderIndexToAnOlderDatabase) {
  initialize();
  const auto plan = [] {
    return database::with_connection([](database::Cursor& cursor) {
      std::string text;
      // A plan's columns: id, parent, notused, detail.
      cursor.each("EXPLAIN QUERY PLAN SELECT * FROM Profiles WHERE IsActive = 1 ORDER BY LastCheck ASC LIMIT 5", {},
                  [&](const database::ResultRow& step) { text += step.text(3) + "\n"; });
      return text;
    });
  };
  EXPECT_NE(plan().find("USING INDEX ProfilesByLastCheck"), std::string::npos) << plan();
  // "TEMP B-TREE" appears when SQLite has to sort. Its absence shows that the order comes from the
  // index.
  EXPECT_EQ(plan().find("TEMP B-TREE"), std::string::npos) << plan();

  database::with_connection([](database::Cursor& cursor) { cursor.run("DROP INDEX ProfilesByLastCheck"); });
  // Asserting the sort after the drop proves that this check can tell the two cases apart.
  ASSERT_NE(plan().find("TEMP B-TREE"), std::string::npos) << plan();
  initialize();
  EXPECT_NE(plan().find("USING INDEX ProfilesByLastCheck"), std::string::npos) << plan();
  EXPECT_EQ(database::ProfileModel::all().size(), 3u);
}

TEST_F(Initialization, PendingDriverArchiveIsInstalledOnlyWhenSound) {
  const auto archive = configs::constants().DRIVER_ARCHIVE_PATH;
  std::filesystem::create_directories("driver");
  write_file("driver/chromedriver", "old driver");

  write_file(archive, "this is not a zip archive");
  // A broken archive and a leftover partial download next to it are both deleted, and the
  // installed driver is left alone.
  write_file(archive.string() + ".download-Qw12Er", "what a killed download left");
  initialize();
  EXPECT_FALSE(std::filesystem::exists(archive)) << "a damaged archive could never be installed";
  EXPECT_FALSE(std::filesystem::exists(archive.string() + ".download-Qw12Er"));
  EXPECT_EQ(read_file("driver/chromedriver"), "old driver");

  // "../escaped" would land outside driver/. The whole archive is rejected and deleted, even
  // though its chromedriver entry is fine.
  make_zip(archive, {{"chromedriver", "new driver"}, {"../escaped", "x"}});
  initialize();
  EXPECT_FALSE(std::filesystem::exists(archive)) << "an entry climbing out of driver/ makes it damaged";
  EXPECT_FALSE(std::filesystem::exists("escaped"));
  EXPECT_EQ(read_file("driver/chromedriver"), "old driver");

  // An absolute entry name is rejected in the same way.
  make_zip(archive, {{"/tmp/absolute-entry", "x"}});
  initialize();
  EXPECT_FALSE(std::filesystem::exists(archive));

  // A sound archive is unpacked into driver/ entry by entry and then deleted.
  make_zip(archive, {{"chromedriver", "new driver"}, {"LICENSE.chromedriver", "license"}});
  initialize();
  EXPECT_FALSE(std::filesystem::exists(archive));
  EXPECT_EQ(read_file("driver/chromedriver"), "new driver");
  EXPECT_EQ(read_file("driver/LICENSE.chromedriver"), "license");
  // X_OK checks that the installed file can be executed.
  EXPECT_EQ(::access("driver/chromedriver", X_OK), 0) << "the driver stays executable";
  EXPECT_EQ(read_file(work_ / "kiosdeck.log").find("archive"), std::string::npos) << "no record of any of it";
}

TEST_F(Initialization, UnusableDataFolderIsAStartupError) {
  // A file where the data folder should be.
  std::filesystem::create_directories(data_ / "roaming");
  // A plain file at this path keeps the data folder from being created there.
  write_file(data_ / "roaming" / "KiosDeck", "in the way");
  try {
    initialize();
    // Reaching this line means no exception was thrown.
    FAIL() << "expected a start-up error";
  } catch (const app::StartupError& e) {
    EXPECT_NE(std::string(e.what()).find((data_ / "roaming" / "KiosDeck").string()), std::string::npos) << e.what();
  }
}
