// The alert sound, with stand-in players on PATH that record how they were started.
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "support/installation.h"
#include "database/database_path.h"
#include "database/setting_model.h"
#include "notification/notification.h"

namespace kiosdeck::notification {
namespace {

using testing::eventually;
using testing::read_file;
using testing::write_file;

class SoundTest : public ::testing::Test {
 protected:
  SoundTest() : path_("PATH", bin().string()) {
    std::filesystem::create_directories(bin());
    std::filesystem::create_directories(work() / "data");
    write_file(work() / "data" / "notification.wav", testing::tiny_wav());
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(work());
    database::set_database_path(root_ / "database.db");
    database::SettingModel::install();
  }
  ~SoundTest() override {
    // Release any player still waiting, so none outlives the test.
    write_file(root_ / "release", "");
    eventually([&] { return !std::filesystem::exists(root_ / "started") || read_file(root_ / "started") == read_file(root_ / "ended"); },
               std::chrono::seconds(10));
    database::set_database_path({});
    std::filesystem::current_path(old_cwd_);
  }

  std::filesystem::path bin() const { return root_ / "bin"; }
  std::filesystem::path work() const { return root_ / "work"; }

  // A player that notes its start, waits until the test releases it, then notes its end.
  void install_waiting_player(const std::string& name) {
    const auto dir = root_.path().string();
    write_file(bin() / name, "#!/bin/sh\nPATH=/usr/bin:/bin\necho \"" + name + " $*\" >> \"" + dir + "/started\"\n"
                             "while [ ! -f \"" + dir + "/release\" ]; do sleep 0.02; done\n"
                             "echo \"" + name + " $*\" >> \"" + dir + "/ended\"\n");
    std::filesystem::permissions(bin() / name, std::filesystem::perms::owner_all);
    write_file(root_ / "ended", "");
  }
  std::size_t started() const {
    const auto file = root_ / "started";
    if (!std::filesystem::exists(file)) return 0;
    const auto text = read_file(file);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  }
  std::string started_text() const { return read_file(root_ / "started"); }
  bool ended_any() const { return !read_file(root_ / "ended").empty(); }

  testing::TempDir root_;
  testing::ScopedEnv path_;
  std::filesystem::path old_cwd_;
};

TEST_F(SoundTest, PlaysWithoutWaitingAndOverlaps) {
  install_waiting_player("paplay");
  database::SettingModel::update_setting(database::NOTIFICATION_ENABLE, true);

  run_notification("Notifikasi Profile A: Chat Baru");
  ASSERT_TRUE(eventually([&] { return started() == 1; }));
  EXPECT_FALSE(ended_any()) << "returned while the sound still plays";

  run_notification("Notifikasi Profile B: Pesanan Baru");
  ASSERT_TRUE(eventually([&] { return started() == 2; })) << "a second alert starts its own sound at once";
  EXPECT_FALSE(ended_any());

  const std::string line = "paplay " + (work() / "data" / "notification.wav").string() + "\n";
  EXPECT_EQ(started_text(), line + line);
}

TEST_F(SoundTest, FallsBackToAplay) {
  install_waiting_player("aplay");
  database::SettingModel::update_setting(database::NOTIFICATION_ENABLE, true);
  run_notification("x");
  ASSERT_TRUE(eventually([&] { return started() == 1; }));
  EXPECT_EQ(started_text(), "aplay -q " + (work() / "data" / "notification.wav").string() + "\n");
}

TEST_F(SoundTest, SettingOffOrAbsentDoesNothing) {
  install_waiting_player("paplay");
  run_notification("never stored");
  database::SettingModel::update_setting(database::NOTIFICATION_ENABLE, false);
  run_notification("switched off");
  // The file gone and no player would fail if the sound were attempted.
  std::filesystem::remove(work() / "data" / "notification.wav");
  std::filesystem::remove(bin() / "paplay");
  EXPECT_NO_THROW(run_notification("switched off"));
  EXPECT_EQ(started(), 0U);
}

TEST_F(SoundTest, SoundThatCannotStartIsAnError) {
  database::SettingModel::update_setting(database::NOTIFICATION_ENABLE, true);
  struct Case {
    std::string name;
    std::function<void()> prepare;
  };
  const auto wav = work() / "data" / "notification.wav";
  const std::vector<Case> cases = {
      {"no player installed", [] {}},
      {"file missing", [&] { install_waiting_player("paplay"); std::filesystem::remove(wav); }},
      {"not a WAV file", [&] { install_waiting_player("paplay"); write_file(wav, "ID3\x03 an mp3 perhaps"); }},
      {"empty file", [&] { install_waiting_player("paplay"); write_file(wav, ""); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    EXPECT_THROW(run_notification("x"), std::runtime_error);
    EXPECT_EQ(started(), 0U);
  }
}

}  // namespace
}  // namespace kiosdeck::notification
