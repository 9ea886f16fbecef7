#include <gtest/gtest.h>

#include "helpers/json_output.h"

namespace kiosdeck::helpers {
namespace {

using json = nlohmann::ordered_json;

TEST(JsonOutput, WritesTheApiForm) {
  struct Case {
    json value;
    std::string text;
  };
  // Doubles keep a fractional part (7.0, not 7), and 1e16 switches to exponent form. The whole
  // uint64 range prints exactly, and '/' is not escaped.
  const std::vector<Case> cases = {
      {json{{"success", true}, {"message", "ok"}, {"data", nullptr}}, R"({"success": true, "message": "ok", "data": null})"},
      {json::array({1, 2, 3}), "[1, 2, 3]"},
      {json::object(), "{}"},
      {json::array(), "[]"},
      {json{{"a", json::array({json::object(), json::array()})}}, R"({"a": [{}, []]})"},
      {json(7.0), "7.0"},
      {json(1.1), "1.1"},
      {json(-0.5), "-0.5"},
      {json(1e16), "1e+16"},
      {json(123456789012345LL), "123456789012345"},
      {json(-42), "-42"},
      {json(18446744073709551615ULL), "18446744073709551615"},
      {json(false), "false"},
      {json("Toko \xC3\xA9l\xC3\xA9gant"), R"("Toko \u00e9l\u00e9gant")"},
      {json("\xF0\x9F\x98\x80"), R"("\ud83d\ude00")"},
      {json("\xE2\x82\xAC"), R"("\u20ac")"},
      {json("quote \" back \\ slash /"), R"("quote \" back \\ slash /")"},
      {json("\n\r\t\b\f\x01\x7f"), R"("\n\r\t\b\f\u0001\u007f")"},
      {json(std::numeric_limits<double>::quiet_NaN()), "null"},
      {json(std::numeric_limits<double>::infinity()), "null"},
  };
  // On failure, the message shows the library's own dump for comparison.
  for (const auto& c : cases) EXPECT_EQ(json_dumps(c.value), c.text) << c.value.dump();
}

// ordered_json keeps insertion order, so the keys come out as set here, with Zeta before Alpha,
// rather than sorted.
TEST(JsonOutput, KeepsInsertionOrderOfKeys) {
  json row;
  row["Id"] = 5;
  row["Name"] = "Profile #1";
  row["Type"] = "shopee";
  row["Active"] = 1;
  row["Zeta"] = nullptr;
  row["Alpha"] = "a";
  EXPECT_EQ(json_dumps(row), R"({"Id": 5, "Name": "Profile #1", "Type": "shopee", "Active": 1, "Zeta": null, "Alpha": "a"})");
}

TEST(JsonOutput, OutputIsPureAsciiAndReadsBack) {
  json value;
  value["t\xC3\xA9xt"] = "\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x8E\x89 caf\xC3\xA9";
  value["list"] = json::array({"\xC3\xA9", 2.5, true});
  const std::string text = json_dumps(value);
  // Each output byte must be below 0x80, and parsing the text back must equal the original, so the
  // escaping loses nothing, keys included.
  for (unsigned char c : text) EXPECT_LT(c, 0x80);
  EXPECT_EQ(json::parse(text), value);
}

TEST(JsonOutput, InvalidUtf8BecomesReplacementCharacter) {
  // A lone continuation byte, a truncated sequence, an overlong form and an encoded surrogate.
  EXPECT_EQ(json_dumps(json("a\x80" "b")), R"("a\ufffdb")");
  EXPECT_EQ(json_dumps(json("a\xC3")), R"("a\ufffd")");
  // In these cases there is one replacement character per bad byte: two for the overlong form and
  // three for the encoded surrogate.
  EXPECT_EQ(json_dumps(json("\xC0\xAF")), R"("\ufffd\ufffd")");
  EXPECT_EQ(json_dumps(json("\xED\xA0\x80")), R"("\ufffd\ufffd\ufffd")");
}

}  // namespace
}  // namespace kiosdeck::helpers
