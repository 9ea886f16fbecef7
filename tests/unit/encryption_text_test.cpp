/*
 * Checks the text encodings used by the encryption code: base64 against the RFC 4648 vectors and
 * on malformed input, conversion between UTF-8 and Latin-1 in both directions, and hex decoding
 * and encoding.
 */
#include <string>

#include <gtest/gtest.h>

#include "encryption/base64.h"
#include "encryption/hex.h"
#include "encryption/text_bytes.h"

namespace kiosdeck::encryption {
namespace {

TEST(Base64, Rfc4648Vectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},          {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, text] : vectors) {
    EXPECT_EQ(base64_encode(plain), text);
    EXPECT_EQ(base64_decode(text), plain);
  }
  // These two bytes reach the '+' and '/' characters, which the RFC vectors never produce, and end
  // with a padded two-byte tail.
  EXPECT_EQ(base64_encode("\xFB\xFF"), "+/8=");
  EXPECT_EQ(base64_decode("+/8="), "\xFB\xFF");
}

TEST(Base64, LongInputHasNoLineBreaksAndRoundTrips) {
  std::string bytes;
  for (int i = 0; i < 10000; ++i) bytes.push_back(static_cast<char>(i * 7));
  const std::string text = base64_encode(bytes);
  // Every 3 input bytes give 4 characters and a partial tail is padded to 4. For example, 10000
  // bytes give 4 * 3334 = 13336 characters, with no line breaks inserted.
  EXPECT_EQ(text.size(), 4 * ((bytes.size() + 2) / 3));
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(base64_decode(text), bytes);
}

TEST(Base64, RefusesBadInput) {
  // Refused: missing or excess padding, padding in the middle, whitespace anywhere, the URL-safe
  // '-' and '_', and non-ASCII bytes.
  for (const char* bad : {"Zg", "Zg=", "Z===", "====", "Zm9v\n", " Zm9v", "Zm 9v", "Zm9-", "Zm9_", "Zg==Zg==",
                          "Z=g=", "Zm9v=", "\xC3\xA9\xC3\xA9"}) {
    EXPECT_FALSE(base64_decode(bad).has_value()) << bad;
  }
}

TEST(TextBytes, Utf8AndLatinOneConvertBothWays) {
  EXPECT_EQ(utf8_to_latin1("plain ASCII"), "plain ASCII");
  EXPECT_EQ(utf8_to_latin1("\xC3\xA9\xC2\x80\xC3\xBF"), "\xE9\x80\xFF");
  EXPECT_EQ(latin1_to_utf8("\xE9\x80\xFF"), "\xC3\xA9\xC2\x80\xC3\xBF");
  EXPECT_EQ(utf8_to_latin1(std::string("\0", 1)), std::string("\0", 1));
  // Every single byte value from 0 to 255 must survive Latin-1 to UTF-8 and back.
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(utf8_to_latin1(latin1_to_utf8(one)), one) << b;
  }
  // Refused: code points above Latin-1, truncated sequences, a lead byte followed by ASCII, a lone
  // continuation byte, an overlong form and an invalid lead byte. Each gives no value rather than
  // a partial string.
  for (const char* bad : {"\xC4\x80", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC3", "\xC3\x41", "\x80", "\xC0\x80",
                          "\xFF"}) {
    EXPECT_FALSE(utf8_to_latin1(bad).has_value()) << bad;
  }
}

TEST(Hex, DecodesKeySettings) {
  EXPECT_EQ(hex_decode("3c91A7e0"), std::string("\x3c\x91\xa7\xe0"));
  EXPECT_EQ(hex_encode("\x3c\x91\xa7\xe0"), "3c91a7e0");
  // Empty input decodes to empty text and either digit case is accepted. An odd length, non-hex
  // digits and a 0x prefix are refused.
  EXPECT_EQ(hex_decode(""), "");
  EXPECT_FALSE(hex_decode("abc").has_value());
  EXPECT_FALSE(hex_decode("zz").has_value());
  EXPECT_FALSE(hex_decode("0x12").has_value());
}

}  // namespace
}  // namespace kiosdeck::encryption
