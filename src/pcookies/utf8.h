#pragma once
#include <cstdint>
#include <cstring>
#include <string_view>

#include "helpers/utf8.h"

namespace kiosdeck::pcookies {

// Cookie texts are nearly always ASCII, and every text of a session is checked on each read and
// write: the ASCII case is settled here, eight bytes at a time and without a call; anything else goes
// to the strict check. Most cookie texts are shorter than a word, so their bytes are taken in at most
// two overlapping loads rather than one by one.
inline bool is_valid_utf8(std::string_view text) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::uint64_t high = 0;
  if (n >= 8) {
    std::size_t at = 0;
    for (; at + 8 <= n; at += 8) {
      std::uint64_t word;
      std::memcpy(&word, p + at, 8);
      high |= word;
    }
    std::uint64_t last;
    std::memcpy(&last, p + n - 8, 8);
    high |= last;
  } else if (n >= 4) {
    std::uint32_t first, last;
    std::memcpy(&first, p, 4);
    std::memcpy(&last, p + n - 4, 4);
    high = first | last;
  } else {
    for (std::size_t i = 0; i < n; ++i) high |= static_cast<std::uint8_t>(p[i]);
  }
  if ((high & 0x8080808080808080ULL) == 0) return true;
  return helpers::is_valid_utf8(text);
}

}  // namespace kiosdeck::pcookies
