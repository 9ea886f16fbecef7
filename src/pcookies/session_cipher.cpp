#include "pcookies/session_cipher.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

#include <openssl/evp.h>

#include "pcookies/errors.h"

namespace kiosdeck::pcookies {
namespace {

constexpr std::size_t kAesBlock = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

void check_parameters(std::string_view key, std::size_t chunk_bytes) {
  if (key.size() != kSessionKeyBytes) throw std::invalid_argument("Session file key must be 16 bytes");
  if (chunk_bytes == 0 || chunk_bytes % kAesBlock != 0 ||
      chunk_bytes > static_cast<std::size_t>(std::numeric_limits<int>::max() - kAesBlock)) {
    throw std::invalid_argument("Session file chunk size must be a positive multiple of 16");
  }
}

CipherContext start(std::string_view key, std::string_view iv, bool encrypt) {
  CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr,
                                reinterpret_cast<const unsigned char*>(key.data()),
                                reinterpret_cast<const unsigned char*>(iv.data()), encrypt ? 1 : 0) != 1) {
    throw std::runtime_error("AES-128-CBC is not available");
  }
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);  // the file's own padding (spaces) is applied by hand
  return ctx;
}

// Runs one chunk of whole blocks through the chain and appends the result to out.
void update(EVP_CIPHER_CTX* ctx, std::string_view chunk, std::string& out) {
  const std::size_t at = out.size();
  out.resize(at + chunk.size());
  int written = 0;
  if (EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data() + at), &written,
                       reinterpret_cast<const unsigned char*>(chunk.data()), static_cast<int>(chunk.size())) != 1 ||
      static_cast<std::size_t>(written) != chunk.size()) {
    throw std::runtime_error("AES-128-CBC failed");
  }
}

}  // namespace

std::string seal_session_payload(std::string_view payload, std::string_view key, std::string_view iv,
                                 std::size_t chunk_bytes) {
  check_parameters(key, chunk_bytes);
  if (iv.size() != kSessionIvBytes) throw std::invalid_argument("Session file IV must be 16 bytes");
  const std::size_t padded = (payload.size() + kAesBlock - 1) / kAesBlock * kAesBlock;
  std::string file;
  file.reserve(kSessionHeaderBytes + padded);
  const std::uint64_t length = payload.size();
  for (int i = 0; i < 8; ++i) file.push_back(static_cast<char>(length >> (8 * i)));
  file.append(iv);

  const CipherContext ctx = start(key, iv, true);
  // Whole blocks go through straight from the payload; only the short tail is copied to be padded.
  const std::string_view whole = payload.substr(0, payload.size() / kAesBlock * kAesBlock);
  for (std::size_t pos = 0; pos < whole.size(); pos += chunk_bytes) update(ctx.get(), whole.substr(pos, chunk_bytes), file);
  if (whole.size() < payload.size()) {
    char last[kAesBlock];
    const std::string_view tail = payload.substr(whole.size());
    std::memcpy(last, tail.data(), tail.size());
    std::memset(last + tail.size(), ' ', kAesBlock - tail.size());
    update(ctx.get(), std::string_view(last, kAesBlock), file);
  }
  return file;
}

std::string open_session_file(std::string_view file_bytes, std::string_view key, std::size_t chunk_bytes) {
  check_parameters(key, chunk_bytes);
  if (file_bytes.size() < kSessionHeaderBytes) throw CookieFileReadError("Cookie file is too short for its header");
  std::uint64_t length = 0;
  for (int i = 7; i >= 0; --i) length = (length << 8) | static_cast<std::uint8_t>(file_bytes[i]);
  const std::string_view iv = file_bytes.substr(8, kSessionIvBytes);
  const std::string_view cipher = file_bytes.substr(kSessionHeaderBytes);
  if (cipher.size() % kAesBlock != 0) throw CookieFileReadError("Cookie file cipher text is not whole blocks");

  std::string payload;
  payload.reserve(cipher.size());
  const CipherContext ctx = start(key, iv, false);
  for (std::size_t pos = 0; pos < cipher.size(); pos += chunk_bytes) update(ctx.get(), cipher.substr(pos, chunk_bytes), payload);
  // The stored length is only believed as far as the bytes go.
  if (length < payload.size()) payload.resize(static_cast<std::size_t>(length));
  return payload;
}

}  // namespace kiosdeck::pcookies
