#include "encryption/text_bytes.h"

#include <cstdint>

namespace kiosdeck::encryption {

std::optional<std::string> utf8_to_latin1(std::string_view utf8) {
  std::string bytes;
  bytes.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto lead = static_cast<std::uint8_t>(utf8[i]);
    if (lead < 0x80) {
      bytes.push_back(static_cast<char>(lead));
      continue;
    }
    // U+0080..U+00FF are exactly the two-byte sequences led by C2 or C3; C0/C1 would be overlong forms,
    // and every other lead byte is either invalid or starts a character above U+00FF.
    if ((lead != 0xC2 && lead != 0xC3) || i + 1 >= utf8.size()) return std::nullopt;
    const auto trail = static_cast<std::uint8_t>(utf8[i + 1]);
    if ((trail & 0xC0) != 0x80) return std::nullopt;
    bytes.push_back(static_cast<char>(((lead & 0x1F) << 6) | (trail & 0x3F)));
    ++i;
  }
  return bytes;
}

std::string latin1_to_utf8(std::string_view bytes) {
  std::string utf8;
  utf8.reserve(bytes.size());
  for (const char ch : bytes) {
    const auto b = static_cast<std::uint8_t>(ch);
    if (b < 0x80) {
      utf8.push_back(ch);
    } else {
      utf8.push_back(static_cast<char>(0xC0 | (b >> 6)));
      utf8.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return utf8;
}

}  // namespace kiosdeck::encryption
