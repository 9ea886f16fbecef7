// Removing session files: one profile's file as a writer, and what an interrupted save left behind.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pcookies/session_removal.h"
#include "support/temp_dir.h"

namespace kiosdeck::pcookies {
namespace {

using kiosdeck::testing::TempDir;

// Writes one byte so the file exists and is not empty; the temporary stream closes at the end of
// the statement, before any check reads the file.
void touch(const std::filesystem::path& file) { std::ofstream(file) << "x"; }

TEST(SessionRemoval, ALinkIsRemovedNeverItsTarget) {
  TempDir dir;
  const auto target = dir / "elsewhere.kds";
  touch(target);
  const auto link = dir / "session_7.kds";
  // The link, not the file it points at, carries the session name, so removal must act on the name
  // alone.
  std::filesystem::create_symlink(target, link);
  EXPECT_TRUE(remove_session_file(link));
  // symlink_status looks at the link itself; plain exists would follow it to the target, which is
  // still there.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
  EXPECT_TRUE(std::filesystem::exists(target));
  EXPECT_FALSE(remove_session_file(link));  // already gone
}

TEST(SessionRemoval, StartUpSweepTakesOnlyUnfinishedSavesOfTheExactForm) {
  struct Case {
    std::string name;
    bool removed;
  };
  // Only the first two match the form: a session number, then .kds.tmp-, then exactly sixteen
  // lowercase hex digits.
  const std::vector<Case> cases = {
      {"session_12.kds.tmp-0123456789abcdef", true},
      {"session_3.kds.tmp-ffffffffffffffff", true},
      {"session_12.kds", false},
      {"session_12.kds.tmp-0123456789abcde", false},    // one digit short
      {"session_12.kds.tmp-0123456789ABCDEF", false},   // never written in capitals
      {"session_12.kds.tmp-0123456789abcdef0", false},  // one digit more
      {"session_x.kds.tmp-0123456789abcdef", false},
      {"notes.kds.tmp-0123456789abcdef", false},
      {"session_12.txt.tmp-0123456789abcdef", false},
  };
  TempDir dir;
  for (const auto& c : cases) touch(dir / c.name);
  const auto outside = dir / "outside.kds";
  touch(outside);
  std::filesystem::create_symlink(outside, dir / "session_5.kds.tmp-aaaaaaaaaaaaaaaa");
  std::filesystem::create_directory(dir / "session_6.kds.tmp-bbbbbbbbbbbbbbbb");

  // Three: the two matching regular files and the matching link, whose target outside.kds stays;
  // the matching directory is left alone.
  EXPECT_EQ(sweep_stale_temp_files(dir.path()), 3u);
  for (const auto& c : cases) EXPECT_EQ(std::filesystem::exists(dir / c.name), !c.removed) << c.name;
  EXPECT_TRUE(std::filesystem::exists(outside));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "session_6.kds.tmp-bbbbbbbbbbbbbbbb"));
  // A folder that does not exist counts as nothing to sweep.
  EXPECT_EQ(sweep_stale_temp_files(dir / "missing"), 0u);
}

}  // namespace
}  // namespace kiosdeck::pcookies
