/*
 * Checks the log files written through prettylog: how an oversized log is rotated into its _old
 * sibling, the tab-separated shape of each record, which records each level and component logger
 * lets through, and how exception text is written in production and in development. Each test sets
 * logging up on a fresh temporary file, logs, and shuts logging down before reading the file back,
 * so every record has reached the file by the time it is read.
 */
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <fstream>
#include <sstream>

#include "encryption/cipher.h"
#include "prettylog/logger.h"
#include "prettylog/setup.h"
#include "support/temp_dir.h"

using namespace kiosdeck;
using kiosdeck::testing::read_file;
using kiosdeck::testing::TempDir;

namespace {

// Splits on newlines with getline, so a final newline adds no empty entry: "a\nb\n" gives two
// lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

TEST(LogRotation, RotatesOnlyAboveFiftyMebibytesAfterRounding) {
  struct Case {
    std::uintmax_t size;
    bool rotated;
  };
  // The two sizes differ by one byte on either side of 50.0005 MiB (52,429,324 bytes ≈ 50.0004997
  // MiB, 52,429,325 ≈ 50.0005007 MiB), so together they pin where the rounded size first passes
  // fifty.
  for (const Case c : {Case{52'429'324, false}, Case{52'429'325, true}}) {
    TempDir dir;
    const auto log = dir / "kiosdeck.log";
    const auto old = dir / "kiosdeck_old.log";
    kiosdeck::testing::write_file(old, "older predecessor");
    { std::ofstream(log).flush(); }
    std::filesystem::resize_file(log, c.size);
    // rotate_log reports success both when it rotates and when it leaves the file alone.
    ASSERT_TRUE(prettylog::rotate_log(log));
    EXPECT_EQ(std::filesystem::exists(log), !c.rotated) << c.size;
    // A rotation replaces the old file with the whole log; otherwise the old file keeps the 17
    // bytes of "older predecessor".
    EXPECT_EQ(std::filesystem::file_size(old), c.rotated ? c.size : 17u) << c.size;
  }
}

TEST(LogRecords, ShapeLevelsAndFixedComponentLevels) {
  TempDir dir;
  const auto file = dir / "kiosdeck.log";
  ASSERT_TRUE(prettylog::setup_logging(file, prettylog::Level::DEBUG, false));
  prettylog::root().info("hello {}", 42);
  prettylog::get_logger("kiosdeck.crawler").debug("crawler debug");
  // The root level is DEBUG, yet the access logger drops this INFO record and keeps the WARNING
  // below, and the webdriver logger drops its DEBUG record; neither dropped record is in the
  // expected table.
  prettylog::get_logger(prettylog::ACCESS_LOGGER).info("200 GET / dropped");
  prettylog::get_logger(prettylog::ACCESS_LOGGER).warning("404 GET /x kept");
  prettylog::get_logger(prettylog::WEBDRIVER_LOGGER).debug("POST /session dropped");
  prettylog::shutdown_logging();

  const auto lines = lines_of(read_file(file));
  ASSERT_EQ(lines.size(), 5u) << read_file(file);
  const re2::RE2 record(R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3})\t([^\t]+)\t([A-Z]+)\t(.*))");
  std::string time, name, level, message;
  // The first two records come from setup_logging itself at DEBUG: one with an empty message, then
  // the initialisation notice.
  const std::vector<std::tuple<std::string, std::string, std::string>> expected = {
      {"root", "DEBUG", ""},
      {"root", "DEBUG", "Kiosdeck logging initialized"},
      {"root", "INFO", "hello 42"},
      {"kiosdeck.crawler", "DEBUG", "crawler debug"},
      {"httpserver.access", "WARNING", "404 GET /x kept"}};
  for (size_t i = 0; i < lines.size(); ++i) {
    ASSERT_TRUE(re2::RE2::FullMatch(lines[i], record, &time, &name, &level, &message)) << lines[i];
    EXPECT_EQ(std::tie(name, level, message),
              std::tie(std::get<0>(expected[i]), std::get<1>(expected[i]), std::get<2>(expected[i])));
  }
}

TEST(LogRecords, InfoLevelDropsDebug) {
  TempDir dir;
  const auto file = dir / "kiosdeck.log";
  ASSERT_TRUE(prettylog::setup_logging(file, prettylog::Level::INFO, true));
  prettylog::root().debug("invisible");
  prettylog::root().info("visible");
  prettylog::shutdown_logging();
  const auto lines = lines_of(read_file(file));
  ASSERT_EQ(lines.size(), 1u);
  // At INFO, setup's own two DEBUG records are dropped as well, which leaves exactly one line.
  EXPECT_TRUE(lines[0].ends_with("\troot\tINFO\tvisible"));
}

TEST(LogRecords, ProductionExceptionTextIsOneEncipheredLine) {
  TempDir dir;
  const auto file = dir / "kiosdeck.log";
  const std::string passphrase(32, '\x5a');
  prettylog::set_log_passphrase(passphrase);
  ASSERT_TRUE(prettylog::setup_logging(file, prettylog::Level::INFO, true));
  prettylog::root().exception(std::runtime_error("disk on fire\nsecond line"), "Unexpected failure");
  // Text above U+00FF cannot be enciphered: that record is skipped, the next one is written.
  prettylog::root().exception(std::runtime_error("\xe4\xb8\xad"), "not written");
  prettylog::root().info("still logging");
  prettylog::shutdown_logging();

  const auto lines = lines_of(read_file(file));
  // Three lines, not five: the second exception loses its header line as well as its text.
  ASSERT_EQ(lines.size(), 3u) << read_file(file);
  EXPECT_TRUE(lines[0].ends_with("\tERROR\tUnexpected failure"));
  // The whole exception text, newline included, is one line after the six-character "EXCI::"
  // prefix, and decrypting the rest gives the type name, ": " and what().
  ASSERT_TRUE(lines[1].starts_with("EXCI::"));
  EXPECT_EQ(encryption::decrypt(lines[1].substr(6), passphrase), "std::runtime_error: disk on fire\nsecond line");
  EXPECT_TRUE(lines[2].ends_with("\tINFO\tstill logging"));
}

TEST(LogRecords, DevelopmentExceptionTextIsPlain) {
  TempDir dir;
  const auto file = dir / "kiosdeck.log";
  ASSERT_TRUE(prettylog::setup_logging(file, prettylog::Level::DEBUG, false));
  prettylog::get_logger("kiosdeck.automation").exception(std::logic_error("plain\n"), "failed {}", 1);
  prettylog::shutdown_logging();
  const auto text = read_file(file);
  // In development the text follows the header line as it is; what() already ends in a newline,
  // and the file ends right after it, with no blank line added.
  EXPECT_TRUE(text.ends_with("\tkiosdeck.automation\tERROR\tfailed 1\nstd::logic_error: plain\n")) << text;
}
