/*
 * Checks ASCII-only text helpers: trimming, case folding and hex digit values, each leaving
 * non-ASCII bytes as they are.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "helpers/ascii.h"
#include "helpers/hex_digit.h"
#include "helpers/text.h"

namespace kiosdeck::helpers {
namespace {

TEST(Text, TrimsWhitespaceOrOnlyBlanks) {
  struct Case {
    std::string_view text;
    std::string whitespace;
    std::string blanks;
  };
  // trim_whitespace strips all ASCII whitespace from both ends, while trim_blanks strips only
  // spaces and tabs, so a leading CR/LF or trailing CR survives it. Non-ASCII bytes at the ends
  // stay under both.
  const std::vector<Case> cases = {
      {"", "", ""},
      {" \t ", "", ""},
      {"  a b\t", "a b", "a b"},
      {"\r\n key \f\v", "key", "\r\n key \f\v"},
      {"\tvalue\r", "value", "value\r"},
      {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_whitespace(c.text), c.whitespace) << c.text;
    EXPECT_EQ(trim_blanks(c.text), c.blanks) << c.text;
  }
}

TEST(Text, FoldsOnlyAsciiLetters) {
  // Only A to Z are lowered. Multi-byte letters keep their bytes, so two such letters differing
  // only in case do not compare equal, and a length difference alone makes strings unequal.
  EXPECT_EQ(ascii_lower("Set-Cookie \xC3\x89T\xC3\x89"), "set-cookie \xC3\x89t\xC3\x89");
  EXPECT_TRUE(ascii_iequals("HttpOnly", "httponly"));
  EXPECT_FALSE(ascii_iequals("\xC3\x89", "\xC3\xA9"));
  EXPECT_FALSE(ascii_iequals("path", "paths"));
}

TEST(Text, ReadsHexDigitsOfEitherCase) {
  EXPECT_EQ(hex_digit_value('0'), 0);
  EXPECT_EQ(hex_digit_value('9'), 9);
  EXPECT_EQ(hex_digit_value('a'), 10);
  EXPECT_EQ(hex_digit_value('F'), 15);
  // Characters just outside each digit range ('/', ':', '@', '`'), 'g', 'G', a high byte and a
  // space all give -1.
  for (const char c : std::string_view("gG/:@`\x80 ")) EXPECT_EQ(hex_digit_value(c), -1) << static_cast<int>(c);
}

}  // namespace
}  // namespace kiosdeck::helpers
