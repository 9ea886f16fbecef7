#include "encryption/base64.h"

#include <algorithm>

#include <openssl/evp.h>

namespace kiosdeck::encryption {
namespace {

// OpenSSL's block functions take an int length; larger inputs go through in slices that keep the
// 3-byte / 4-character grouping intact.
constexpr std::size_t kEncodeSlice = 3 * (1u << 20);
constexpr std::size_t kDecodeSlice = 4 * (1u << 20);

bool in_alphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string text;
  text.resize(4 * ((bytes.size() + 2) / 3));
  std::size_t written = 0;
  for (std::size_t pos = 0; pos < bytes.size(); pos += kEncodeSlice) {
    const std::size_t len = std::min(kEncodeSlice, bytes.size() - pos);
    // EVP_EncodeBlock writes a terminating NUL after the characters; the slice's room plus the next
    // slice's (or the string's own terminator) holds it.
    written += static_cast<std::size_t>(
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data() + written),
                        reinterpret_cast<const unsigned char*>(bytes.data() + pos), static_cast<int>(len)));
  }
  text.resize(written);
  return text;
}

std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  for (std::size_t i = 0; i < text.size() - padding; ++i) {
    if (!in_alphabet(text[i])) return std::nullopt;
  }

  std::string bytes;
  bytes.resize(text.size() / 4 * 3);
  std::size_t written = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += kDecodeSlice) {
    const std::size_t len = std::min(kDecodeSlice, text.size() - pos);
    const int got = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data() + written),
                                    reinterpret_cast<const unsigned char*>(text.data() + pos), static_cast<int>(len));
    if (got < 0) return std::nullopt;
    written += static_cast<std::size_t>(got);
  }
  // EVP_DecodeBlock counts the bytes that the padding characters stand for; they are not data.
  bytes.resize(written - padding);
  return bytes;
}

}  // namespace kiosdeck::encryption
