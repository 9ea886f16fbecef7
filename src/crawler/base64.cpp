/*
 * Decodes Base64 by table lookup: each alphabet character maps to its 6-bit value, any other byte
 * to INVALID, and the values are shifted into an accumulator that gives up a byte whenever eight
 * bits are pending.
 */
#include "crawler/base64.h"

#include <array>
#include <cstdint>

namespace kiosdeck::crawler {
namespace {

constexpr std::uint8_t INVALID = 0xFF;

constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
  table.fill(INVALID);
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::uint8_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = i;
  return table;
}

constexpr auto TABLE = make_table();

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  size_t padding = 0;
  // Only trailing "=" count as padding; an earlier "=" finds INVALID and fails the input.
  if (!text.empty() && text.back() == '=') padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  const size_t data_chars = text.size() - padding;

  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t bits = 0;  // only the low bit_count bits are pending; older ones may shift out
  int bit_count = 0;
  for (size_t i = 0; i < data_chars; ++i) {
    const std::uint8_t sextet = TABLE[static_cast<unsigned char>(text[i])];
    if (sextet == INVALID) return std::nullopt;
    // "TWE=" gives 19, 22 and 4: after 22, twelve bits pend and the top eight make 77; after 4,
    // ten pend and make 97; the last two bits are dropped.
    bits = (bits << 6) | sextet;
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      out.push_back(static_cast<char>((bits >> bit_count) & 0xFF));
    }
  }
  return out;
}

}  // namespace kiosdeck::crawler
