/*
 * Converts between raw bytes and hexadecimal text, two digits per byte, with the high nibble
 * first. Decoding refuses odd lengths and any pair containing a non-digit.
 */
#include "encryption/hex.h"

#include "helpers/hex_digit.h"

namespace kiosdeck::encryption {

std::optional<std::string> hex_decode(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = helpers::hex_digit_value(hex[i]);
    const int low = helpers::hex_digit_value(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // For example, "a7" gives high 10 and low 7, so 10 * 16 + 7 = 167.
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  return bytes;
}

std::string hex_encode(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    // b >> 4 selects the high nibble and b & 0x0F the low one, so byte 167 becomes "a7".
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 0x0F]);
  }
  return hex;
}

}  // namespace kiosdeck::encryption
