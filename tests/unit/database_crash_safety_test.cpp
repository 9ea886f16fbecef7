// The pending batch against a database that another process keeps locked: a flush that cannot get
// the file within the busy time-out fails and loses nothing, and the next flush writes every row,
// also those queued while the failing flush waited. The other process is the sqlite3 shell.
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "database/error.h"
#include "database/profile_model.h"
#include "database/stack_profile_update.h"
#include "database_fixture.h"

extern char** environ;

namespace kiosdeck::database {
namespace {

using namespace std::chrono_literals;
using testing::OtherProgram;

// The sqlite3 shell in its own process, reading SQL from a pipe: it holds whatever transaction it
// was told to open until it is told to end it.
class SqliteShell {
 public:
  explicit SqliteShell(const std::filesystem::path& file) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = "sqlite3", batch = "-batch", path = file.string();
    char* argv[] = {program.data(), batch.data(), path.data(), nullptr};
    const int rc = posix_spawnp(&pid_, "sqlite3", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    input_ = fds[1];
    if (rc != 0) throw std::runtime_error("cannot start the sqlite3 shell");
  }
  ~SqliteShell() {
    ::close(input_);  // end of input: the shell quits, and an open transaction ends with it
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  SqliteShell(const SqliteShell&) = delete;
  SqliteShell& operator=(const SqliteShell&) = delete;

  void send(const std::string& sql) {
    const std::string line = sql + "\n";
    if (::write(input_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
      throw std::runtime_error("the sqlite3 shell does not read");
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
};

// Waits until the shell holds the file: a reader of this process is refused.
bool locked_by_other(const std::filesystem::path& file) {
  OtherProgram probe(file);
  for (int i = 0; i < 1000; ++i) {
    if (probe.exec("SELECT count(*) FROM Profiles") == SQLITE_BUSY) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

Row status_row(std::int64_t id, std::int64_t chats) {
  Row row = {{"Id", id}};
  row.update(ProfileModel::_default_row());
  row["Name"] = "Profile #" + std::to_string(id);
  row["Loggenin"] = 1;
  row["NotifChat"] = chats;
  row["LastCheck"] = "20210914083005";
  return row;
}

class LockedDatabaseFlush : public testing::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    ProfileModel::install();
  }
  void TearDown() override {
    EXPECT_EQ(StackProfileUpdate::pending(), 0u);  // the batch is process-wide
    DatabaseTest::TearDown();
  }
  static void queue(std::int64_t id, std::int64_t chats) {
    Row row = status_row(id, chats);
    StackProfileUpdate::update(row);
  }
  std::int64_t chats(std::int64_t id) {
    return OtherProgram(file_).number("SELECT NotifChat FROM Profiles WHERE Id = " + std::to_string(id));
  }
};

TEST_F(LockedDatabaseFlush, LockHeldPastTheBusyTimeOutKeepsEveryRowForTheNextFlush) {
  for (std::int64_t id = 1; id <= 3; ++id) queue(id, 7);
  SqliteShell other(file_);
  other.send("BEGIN EXCLUSIVE;");
  ASSERT_TRUE(locked_by_other(file_));
  const auto counter = testing::file_change_counter(file_);

  // A refresh that ends while the flush waits queues its row behind the flush.
  std::thread late_refresh([] {
    std::this_thread::sleep_for(300ms);
    queue(1, 9);
  });
  const auto began = std::chrono::steady_clock::now();
  try {
    StackProfileUpdate::push_update();
    ADD_FAILURE() << "no error";
  } catch (const DatabaseError& error) {
    EXPECT_TRUE(error.is_busy());
    EXPECT_STREQ(error.what(), "database is locked");
  }
  EXPECT_GE(std::chrono::steady_clock::now() - began, 1500ms) << "gave up before the busy time-out";
  late_refresh.join();
  EXPECT_EQ(StackProfileUpdate::pending(), 4u);
  EXPECT_EQ(testing::file_change_counter(file_), counter);

  other.send("COMMIT;");
  StackProfileUpdate::push_update();
  EXPECT_EQ(StackProfileUpdate::pending(), 0u);
  EXPECT_EQ(chats(1), 9);  // written in queue order: the late row last
  EXPECT_EQ(chats(2), 7);
  EXPECT_EQ(chats(3), 7);
}

TEST_F(LockedDatabaseFlush, LockReleasedWithinTheBusyTimeOutOnlyDelaysTheFlush) {
  for (std::int64_t id = 1; id <= 3; ++id) queue(id, 4);
  SqliteShell other(file_);
  other.send("BEGIN EXCLUSIVE;");
  ASSERT_TRUE(locked_by_other(file_));
  std::thread release([&] {
    std::this_thread::sleep_for(300ms);
    other.send("COMMIT;");
  });
  EXPECT_NO_THROW(StackProfileUpdate::push_update());
  release.join();
  EXPECT_EQ(StackProfileUpdate::pending(), 0u);
  for (std::int64_t id = 1; id <= 3; ++id) EXPECT_EQ(chats(id), 4) << id;
}

}  // namespace
}  // namespace kiosdeck::database
