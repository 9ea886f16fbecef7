#pragma once
#include <cstdint>
#include <cstring>
#include <string_view>

#include "helpers/utf8.h"

namespace kiosdeck::pcookies {

// Cookie texts are nearly always ASCII, and every text of a session is checked on each read and
// write: the ASCII case is settled here, eight bytes at a time and without a call; anything else goes
// to the strict check.
inline bool is_valid_utf8(std::string_view text) {
  const char* p = text.data();
  std::size_t n = text.size();
  std::uint64_t high = 0;
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    high |= word;
  }
  for (; n > 0; ++p, --n) high |= static_cast<std::uint8_t>(*p);
  if ((high & 0x8080808080808080ULL) == 0) return true;
  return helpers::is_valid_utf8(text);
}

}  // namespace kiosdeck::pcookies
