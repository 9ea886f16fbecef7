// The small conversions a cell goes through: number text, date serials, format codes, cell
// references, the format's escapes, relationship targets and UTF-8 repair.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "spreadsheet/cell_reference.h"
#include "spreadsheet/cell_styles.h"
#include "spreadsheet/number_text.h"
#include "spreadsheet/package_parts.h"
#include "spreadsheet/sheet_error.h"
#include "spreadsheet/string_item.h"
#include "spreadsheet/utf8_text.h"

namespace kiosdeck::spreadsheet {
namespace {

// Whole values come out as plain digits with sign, spaces and leading zeros dropped, whether
// written in exponent form or longer than a double holds exactly: "8.123456789E10" shifts the
// point ten places to 81234567890, and the 30-digit case keeps every digit. Fractions keep a short
// decimal, 1E+300 keeps exponent form and negative zero prints as "0". Empty, malformed, infinite,
// NaN, hexadecimal or out-of-range text yields nullopt.
TEST(NumberText, WholeNumbersKeepTheirDigitsAndOthersTheirShortestForm) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"81234567890", "81234567890"},
      {"8.123456789E10", "81234567890"},
      {"8.1234567890e+10", "81234567890"},
      {"081234567890", "81234567890"},
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"-42", "-42"},
      {"+7", "7"},
      {" 12 ", "12"},
      {"1.5", "1.5"},
      {"0.1", "0.1"},
      {"-0.25", "-0.25"},
      {"100.0", "100"},
      {"1E+300", "1e+300"},
      {"0", "0"},
      {"-0", "0"},
      {"0.0", "0"},
      {"0E5", "0"},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"1.2.3", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"1e999", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& [lexical, expected] : cases) EXPECT_EQ(number_text(lexical), expected) << lexical;
}

// The whole part counts days and the fraction is the time of day, so 0.354224537 × 86400 ≈ 30605
// seconds, which is 08:30:05. In the 1900 system serial 1 is 1900-01-01 and the dates skip a day
// between 59 and 61; in the 1904 system serial 0 is 1904-01-01. A time shape still shows the date
// when the whole part is not zero, as 1.5 shows. In the 1900 system, serials of 0 or below, or
// past 2958465, give nullopt.
TEST(NumberText, DateSerialsBecomeIsoTexts) {
  struct Case {
    double serial;
    bool date1904;
    DateShape shape;
    std::optional<std::string> text;
  };
  // In 44453.99999999 the fraction is 86399.999 seconds, which round up to a whole day and move
  // the date forward.
  const Case cases[] = {
      {44453, false, DateShape::date, "2021-09-14"},
      {44453.354224537, false, DateShape::date, "2021-09-14T08:30:05"},
      {44453.99999999, false, DateShape::date, "2021-09-15"},  // rounds to the next midnight
      {0.354224537, false, DateShape::time, "08:30:05"},
      {1.5, false, DateShape::time, "1900-01-01T12:00:00"},
      {1, false, DateShape::date, "1900-01-01"},
      {59, false, DateShape::date, "1900-02-28"},
      {61, false, DateShape::date, "1900-03-01"},
      {0, true, DateShape::date, "1904-01-01"},
      {2958465, false, DateShape::date, "9999-12-31"},
      {0, false, DateShape::date, std::nullopt},
      {-1, false, DateShape::date, std::nullopt},
      {2958466, false, DateShape::date, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(date_serial_text(c.serial, c.date1904, c.shape), c.text) << c.serial;
}

// Year, day or month tokens make a date shape, while hours, seconds or AM/PM alone make a time
// shape. "mm" beside seconds counts as minutes, and a code with both date and time tokens is still
// a date. Quoted text, backslash escapes, the E of exponent form, "@" and "[Red]" are not tokens,
// while "[h]" is. Only the section before the first ";" is read.
TEST(CellStyles, FormatCodesThatShowDatesOrTimes) {
  const std::pair<const char*, std::optional<DateShape>> cases[] = {
      {"yyyy-mm-dd", DateShape::date},
      {"dd/mm/yyyy hh:mm", DateShape::date},
      {"mmm", DateShape::date},
      {"hh:mm:ss", DateShape::time},
      {"[h]:mm", DateShape::time},
      {"mm:ss", DateShape::time},
      {"h:mm AM/PM", DateShape::time},
      {"[$-421]dddd, d mmmm yyyy", DateShape::date},
      {"General", std::nullopt},
      {"0.00", std::nullopt},
      {"#,##0;[Red]-#,##0", std::nullopt},
      {"\"day\" 0", std::nullopt},
      {"0\\d", std::nullopt},
      {"0.00E+00", std::nullopt},
      {"@", std::nullopt},
      {"0;yyyy", std::nullopt},  // the first section decides
  };
  for (const auto& [code, shape] : cases) EXPECT_EQ(format_code_shape(code), shape) << code;
  // Built-in format ids are looked up rather than parsed: 14 and 22 are date shapes, 21 is time,
  // and 0 and 49 have none.
  EXPECT_EQ(builtin_format_shape(14), DateShape::date);
  EXPECT_EQ(builtin_format_shape(22), DateShape::date);
  EXPECT_EQ(builtin_format_shape(21), DateShape::time);
  EXPECT_EQ(builtin_format_shape(49), std::nullopt);
  EXPECT_EQ(builtin_format_shape(0), std::nullopt);
}

// Column letters count in base 26 with A as 1, so AB is 1×26+2 = 28 and XFD is 24×676+6×26+4 =
// 16384; rows run from 1 to 1048576. Lowercase letters and $ anchors are accepted. Row 0, reversed
// or missing parts, five letters and ranges give nullopt.
TEST(CellReference, ParsesPositionsInsideTheGridOnly) {
  const std::pair<const char*, std::optional<std::pair<std::uint32_t, std::uint32_t>>> cases[] = {
      {"A1", std::pair{1u, 1u}},
      {"d7", std::pair{7u, 4u}},
      {"$AB$12", std::pair{12u, 28u}},
      {"XFD1048576", std::pair{1048576u, 16384u}},
      {"XFE1", std::nullopt},
      {"A1048577", std::nullopt},
      {"A0", std::nullopt},
      {"1A", std::nullopt},
      {"A", std::nullopt},
      {"AAAAA1", std::nullopt},
      {"A1:B2", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    const auto reference = parse_cell_reference(text);
    // ASSERT ends the test on a presence mismatch, so *expected is only read when both sides hold
    // a value.
    ASSERT_EQ(reference.has_value(), expected.has_value()) << text;
    if (reference) {
      EXPECT_EQ(std::pair(reference->row, reference->column), *expected) << text;
    }
  }
}

// An _xHHHH_ escape becomes the character with that hex code, and lowercase hex is accepted.
// _x005F_ stands for an underscore, so "_x005F_x0041_" leaves the literal "_x0041_". Two surrogate
// escapes join into one four-byte character and a lone surrogate is replaced. Text that is not a
// complete escape, such as "_x12" or "_xZZZZ_", stays as it is.
TEST(StringItem, EscapesOfTheFormatRoundTrip) {
  const std::pair<const char*, const char*> unescaped[] = {
      {"a_x000D_b", "a\rb"},
      {"_x005F_x0041_", "_x0041_"},
      {"_x0041__x0042_", "AB"},
      {"_xD83D__xDE00_", "\xF0\x9F\x98\x80"},  // a surrogate pair
      {"_xD83D_", "\xEF\xBF\xBD"},              // a lone surrogate
      {"_x00e9_", "\xC3\xA9"},
      {"user_name_x12", "user_name_x12"},
      {"_xZZZZ_", "_xZZZZ_"},
  };
  for (const auto& [text, expected] : unescaped) EXPECT_EQ(unescape_xstring(text), expected) << text;

  // Escaping lookalikes first must make unescape give back the input, even when it already holds
  // an escape, an escaped underscore, doubled underscores or an uppercase X.
  for (const char* text : {"ab_x0041_", "_x005F_", "plain_text", "a__x1234__", "_X00FF_"})
    EXPECT_EQ(unescape_xstring(escape_xstring_lookalikes(text)), text) << text;
}

// A relative target is joined to the source part's folder, "." and ".." segments collapse and
// backslashes become slashes: from xl/workbook.xml, "./worksheets/../sharedStrings.xml" gives
// xl/sharedStrings.xml. A leading slash or an empty source starts from the package root. A target
// that climbs above the root, or an empty one, gives nullopt.
TEST(PackageParts, TargetsResolveInsideThePackage) {
  const std::tuple<const char*, const char*, std::optional<std::string>> cases[] = {
      {"xl/workbook.xml", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
      {"xl/workbook.xml", "/xl/worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
      {"xl/workbook.xml", "./worksheets/../sharedStrings.xml", "xl/sharedStrings.xml"},
      {"xl/workbook.xml", "..\\docProps\\app.xml", "docProps/app.xml"},
      {"", "xl/workbook.xml", "xl/workbook.xml"},
      {"xl/workbook.xml", "../../etc/passwd", std::nullopt},
      {"xl/workbook.xml", "", std::nullopt},
  };
  for (const auto& [source, target, expected] : cases) EXPECT_EQ(resolve_target(source, target), expected) << target;
}

// Each of the six bad inputs breaks a different UTF-8 rule. to_valid_utf8 replaces invalid bytes
// and cuts at a limit counted in characters, not bytes: three two-byte characters with a limit of
// 2 keep four bytes.
TEST(Utf8Text, RepairsAndCutsTextsForWriting) {
  EXPECT_TRUE(is_valid_utf8("Toko \xC3\xA9 \xF0\x9F\x98\x80"));
  for (const char* bad : {"\xC3\x28", "\xFF", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82"})
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;

  // cut starts true so the first check proves the call clears it when nothing is cut.
  bool cut = true;
  EXPECT_EQ(to_valid_utf8("a\xFF" "b", 10, &cut), "a\xEF\xBF\xBD" "b");
  EXPECT_FALSE(cut);
  EXPECT_EQ(to_valid_utf8("\xC3\xA9\xC3\xA9\xC3\xA9", 2, &cut), "\xC3\xA9\xC3\xA9");
  EXPECT_TRUE(cut);
}

// Each control character, DEL included, becomes one '?'. Names over the limit keep their first 120
// characters plus "...", as the 500-character case shows.
TEST(SheetError, NamesFromTheUploadCannotForgeLogLines) {
  EXPECT_EQ(printable_name("xl/worksheets/sheet1.xml"), "xl/worksheets/sheet1.xml");
  EXPECT_EQ(printable_name("a\nb\r\x7F\tc"), "a?b???c");
  EXPECT_EQ(printable_name(std::string(500, 'x')), std::string(120, 'x') + "...");
}

}  // namespace
}  // namespace kiosdeck::spreadsheet
