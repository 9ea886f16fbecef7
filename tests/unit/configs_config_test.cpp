/*
 * Tests how the config file and the constants are loaded. load_app_config returns a config and an
 * optional fatal message. A missing, unreadable or unparsable file only logs a warning and gives
 * defaults. Well-formed JSON holding a refused value sets the fatal message instead. The logging
 * tests set up a log file in a temporary folder, load, then shut logging down before reading the
 * file back. build_constants derives folders and origins from environment variables, and
 * get_time_now formats the local time.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "configs/app_config.h"
#include "configs/constants.h"
#include "prettylog/setup.h"
#include "support/temp_dir.h"

using namespace kiosdeck;
using kiosdeck::testing::read_file;
using kiosdeck::testing::ScopedEnv;
using kiosdeck::testing::TempDir;
using kiosdeck::testing::write_file;

// Only a JSON integer sets the port. Text, a real number, an exponent form, a boolean or no port
// at all each give 9915 without a fatal error.
TEST(ConfigFile, PortCountsOnlyAsJsonInteger) {
  struct Case {
    std::string json;
    int port;
  };
  const Case cases[] = {
      {R"({"port": 8080})", 8080},   {R"({"port": "8080"})", 9915}, {R"({"port": 8080.0})", 9915},
      {R"({"port": 8.08e3})", 9915}, {R"({"port": true})", 9915},   {R"({"other": 1})", 9915},
      {R"({})", 9915},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_file(dir / "config.json", c.json);
    const auto load = configs::load_app_config(dir / "config.json");
    EXPECT_FALSE(load.fatal) << c.json;
    EXPECT_EQ(load.config.port, c.port) << c.json;
  }
}

TEST(ConfigFile, MissingAndInvalidFilesGiveDefaults) {
  TempDir dir;
  // Logging is set up before loading so the warning is written, and shut down before the file is
  // read back.
  ASSERT_TRUE(prettylog::setup_logging(dir / "k.log", prettylog::Level::DEBUG, false));
  auto missing = configs::load_app_config(dir / "config.json");
  EXPECT_EQ(missing.config.port, 9915);
  write_file(dir / "config.json", "{\"port\": 80");
  auto invalid = configs::load_app_config(dir / "config.json");
  prettylog::shutdown_logging();
  EXPECT_FALSE(invalid.fatal);
  EXPECT_EQ(invalid.config.port, 9915);
  const auto log = read_file(dir / "k.log");
  EXPECT_NE(log.find("\troot\tWARNING\tError load config: "), std::string::npos) << log;
}

TEST(ConfigFile, AFileThatCannotBeReadIsLoggedWithItsOwnReason) {
  TempDir dir;
  // A folder where the file should be makes the read fail; the warning carries the operating
  // system's own reason.
  std::filesystem::create_directory(dir / "config.json");
  ASSERT_TRUE(prettylog::setup_logging(dir / "k.log", prettylog::Level::DEBUG, false));
  const auto load = configs::load_app_config(dir / "config.json");
  prettylog::shutdown_logging();
  EXPECT_FALSE(load.fatal);
  EXPECT_EQ(load.config.port, 9915);
  const auto log = read_file(dir / "k.log");
  EXPECT_NE(log.find("\tWARNING\tError load config: [Errno 21] Is a directory: '"), std::string::npos) << log;
  EXPECT_EQ(log.find("Permission denied"), std::string::npos) << log;
}

TEST(ConfigFile, MalformedValuesStopTheProgram) {
  const std::string bad[] = {
      R"([1, 2])",
      R"({"port": 0})",
      R"({"port": 65536})",
      R"({"session_file_key": "00112233"})",
      R"({"session_file_key": "zz112233445566778899aabbccddeeff"})",
      R"({"log_cipher_passphrase": "9e4b"})",
      R"({"cipher_passphrase": "\u20ac uro"})",
      R"({"cipher_passphrase": 12})",
  };
  for (const auto& json : bad) {
    TempDir dir;
    write_file(dir / "config.json", json);
    const auto load = configs::load_app_config(dir / "config.json");
    ASSERT_TRUE(load.fatal) << json;
    // The fatal message names the config file.
    EXPECT_NE(load.fatal->find("config.json"), std::string::npos);
  }
}

TEST(ConfigFile, KeysAreDecodedAndNeverLogged) {
  TempDir dir;
  ASSERT_TRUE(prettylog::setup_logging(dir / "k.log", prettylog::Level::DEBUG, false));
  write_file(dir / "config.json",
             R"({"port": 8081, "cipher_passphrase": "caf\u00e9SecretPass", "session_file_key": "00112233445566778899aabbccddeeff",)"
             R"( "log_cipher_passphrase": "9e4b17d2a85c03f6e1b749a2d06c58e3f27a94c1d5b0e863a71f2c49b8d60e15"})");
  const auto load = configs::load_app_config(dir / "config.json");
  prettylog::shutdown_logging();
  ASSERT_FALSE(load.fatal);
  EXPECT_EQ(load.config.port, 8081);
  EXPECT_EQ(*load.config.cipher_passphrase, "caf\xe9SecretPass");
  // 32 hex digits give 16 bytes.
  EXPECT_EQ(load.config.session_file_key->size(), 16u);
  EXPECT_EQ(static_cast<unsigned char>((*load.config.log_cipher_passphrase)[0]), 0x9e);
  const auto log = read_file(dir / "k.log");
  EXPECT_NE(log.find("Load config: "), std::string::npos);
  EXPECT_NE(log.find("Set Config: port=8081"), std::string::npos);
  // Fragments of each secret are searched, so none appears in the log even in part.
  for (const char* secret : {"SecretPass", "00112233445566778899", "9e4b17d2"}) EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST(Constants, FoldersAndOriginsFollowTheEnvironment) {
  const std::string appdata = "/data/app", temp = "/scratch", origin = "http://127.0.0.1:4000/";
  ScopedEnv a("APPDATA", appdata), t("TEMP", temp), o("KIOSDECK_SHOPEE_SELLER_ORIGIN", origin);
  const auto c = configs::build_constants();
  EXPECT_EQ(c.APP_DATABASE, "/data/app/KiosDeck/database.db");
  EXPECT_EQ(c.CHROME_PROFILES_DIR, "/scratch/KiosDeck/BrowserProfiles/Chrome");
  EXPECT_EQ(c.profile_cookie_file("7"), "/data/app/KiosDeck/Sessions/session_7.kds");
  EXPECT_EQ(c.CHROMEDRIVER_PATH, "driver/chromedriver");
  // The trailing slash of the origin is dropped.
  EXPECT_EQ(c.SHOPEE_SELLER_ORIGIN, "http://127.0.0.1:4000");
  EXPECT_EQ(c.TOKOPEDIA_GQL_ORIGIN, "https://gql.tokopedia.com");
  EXPECT_EQ(c.USER_AGENT, configs::DEFAULT_USER_AGENT);

  // Without APPDATA and TEMP, the folders fall back to XDG_DATA_HOME and TMPDIR.
  ScopedEnv no_appdata("APPDATA", nullptr), xdg("XDG_DATA_HOME", std::string("/xdg")), no_temp("TEMP", nullptr),
      tmpdir("TMPDIR", std::string("/tmpdir"));
  const auto fallback = configs::build_constants();
  EXPECT_EQ(fallback.APP_DATA_PATH, "/xdg/KiosDeck");
  EXPECT_EQ(fallback.TEMP_PATH, "/tmpdir/KiosDeck");
}

TEST(TimeNow, FormatsLocalTime) {
  const std::string stamp = configs::get_time_now();
  // The default layout gives 14 digits, the first four being the year.
  ASSERT_EQ(stamp.size(), 14u);
  EXPECT_TRUE(std::all_of(stamp.begin(), stamp.end(), ::isdigit));
  EXPECT_EQ(configs::get_time_now("%Y"), stamp.substr(0, 4));
  const std::string dashed = configs::get_time_now("%d-%m-%Y");
  EXPECT_EQ(dashed.size(), 10u);
  EXPECT_EQ(dashed[2], '-');
}
