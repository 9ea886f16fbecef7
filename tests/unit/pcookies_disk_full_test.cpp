// A session file written on a disk that fills up: the save fails, the old file stays whole and no
// temporary file is left behind. Needs a small tmpfs, so it runs where mounting is allowed (CI runs as
// root) and says why it was skipped elsewhere.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "pcookies/session_file.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

namespace kiosdeck::pcookies {
namespace {

namespace fs = std::filesystem;
using kiosdeck::testing::fill_up;
using kiosdeck::testing::SmallDisk;

CookieList cookies_of(std::size_t count, char fill) {
  CookieList list;
  for (std::size_t i = 0; i < count; ++i) {
    SessionCookie r = SessionCookie();
    r["name"] = "c" + std::to_string(i);
    r["value"] = std::string(1000, fill);
    list.push_back(std::move(r));
  }
  return list;
}

TEST(SessionFileOnAFullDisk, SaveFailsAndTheOldFileStaysWhole) {
  testing::TempDir dir;
  SmallDisk disk(dir.path() / "small");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.error();
  const fs::path sessions = dir.path() / "small";
  const fs::path file = sessions / "session_7.kds";
  const CookieList old_cookies = cookies_of(20, 'o');
  save_cookies(file, old_cookies);
  fill_up(sessions / "filler");

  EXPECT_THROW(save_cookies(file, cookies_of(150, 'n')), CookieFileError);
  EXPECT_EQ(read_cookies(file), old_cookies);
  for (const auto& entry : fs::directory_iterator(sessions)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "session_7.kds" || name == "filler") << "left behind: " << name;
  }

  fs::remove(sessions / "filler");
  const CookieList fresh = cookies_of(150, 'n');
  save_cookies(file, fresh);
  EXPECT_EQ(read_cookies(file), fresh);
}

}  // namespace
}  // namespace kiosdeck::pcookies
