/*
 * Builds and opens the enciphered session file: an 8-byte little-endian payload length, the
 * 16-byte IV, then AES-128-CBC through OpenSSL EVP with the library's own padding switched off.
 * Both sealing entry points check the key, the chunk size and the IV, put the payload behind a
 * 24-byte header, and hand the buffer to seal_behind_header. That function writes the header, pads
 * with spaces and enciphers in place, in chunk_bytes pieces of one context, so the chunk size
 * never changes the output. Opening reads the header, deciphers into a fresh string in chunks and
 * trims to the stored length.
 */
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
  // Without this, EVP would expect or add PKCS padding; with it off and whole blocks given, each
  // update returns exactly as many bytes as it is fed.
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

// The header and the padding around a payload already at `file`'s offset kSessionHeaderBytes, then the
// payload enciphered where it lies (CBC allows it for whole blocks).
std::string seal_behind_header(std::string file, std::size_t payload_bytes, std::string_view key,
                               std::string_view iv, std::size_t chunk_bytes) {
  const std::uint64_t length = payload_bytes;
  // Byte i holds bits 8i to 8i+7 of the length, so a 20-byte payload gives 0x14 and then seven
  // zero bytes.
  for (int i = 0; i < 8; ++i) file[i] = static_cast<char>(length >> (8 * i));
  std::memcpy(file.data() + 8, iv.data(), kSessionIvBytes);
  // Rounds up to whole blocks: 20 bytes give 32, 32 stay 32, and 0 stays 0.
  const std::size_t padded = (payload_bytes + kAesBlock - 1) / kAesBlock * kAesBlock;
  // The 24 header bytes are already in place, so only the tail past the payload is filled with
  // spaces.
  file.resize(kSessionHeaderBytes + padded, ' ');

  const CipherContext ctx = start(key, iv, true);
  auto* bytes = reinterpret_cast<unsigned char*>(file.data());
  // Because both the padded length and chunk_bytes are multiples of 16, the last, shorter chunk is
  // still whole blocks, and the shared context carries the CBC chain from chunk to chunk.
  for (std::size_t pos = kSessionHeaderBytes; pos < file.size(); pos += chunk_bytes) {
    const std::size_t chunk = std::min(chunk_bytes, file.size() - pos);
    int written = 0;
    // The input and output pointers are the same, so each chunk is enciphered where it lies.
    if (EVP_CipherUpdate(ctx.get(), bytes + pos, &written, bytes + pos, static_cast<int>(chunk)) != 1 ||
        static_cast<std::size_t>(written) != chunk) {
      throw std::runtime_error("AES-128-CBC failed");
    }
  }
  return file;
}

void check_iv(std::string_view iv) {
  if (iv.size() != kSessionIvBytes) throw std::invalid_argument("Session file IV must be 16 bytes");
}

}  // namespace

std::string seal_session_payload(std::string_view payload, std::string_view key, std::string_view iv,
                                 std::size_t chunk_bytes) {
  check_parameters(key, chunk_bytes);
  check_iv(iv);
  std::string file;
  // Reserving the padded size up front lets the resize in seal_behind_header pad without
  // reallocating.
  file.reserve(kSessionHeaderBytes + (payload.size() + kAesBlock - 1) / kAesBlock * kAesBlock);
  file.resize(kSessionHeaderBytes);
  file.append(payload);
  return seal_behind_header(std::move(file), payload.size(), key, iv, chunk_bytes);
}

std::string seal_session_payload_in_place(std::string payload, std::string_view key, std::string_view iv,
                                          std::size_t chunk_bytes) {
  check_parameters(key, chunk_bytes);
  check_iv(iv);
  const std::size_t payload_bytes = payload.size();
  // The 24 zero bytes only hold room for the header, which seal_behind_header overwrites.
  payload.insert(0, kSessionHeaderBytes, '\0');
  return seal_behind_header(std::move(payload), payload_bytes, key, iv, chunk_bytes);
}

std::string open_session_file(std::string_view file_bytes, std::string_view key, std::size_t chunk_bytes) {
  check_parameters(key, chunk_bytes);
  if (file_bytes.size() < kSessionHeaderBytes) throw CookieFileReadError("Cookie file is too short for its header");
  std::uint64_t length = 0;
  // Reads bytes 7 down to 0, so byte 0 ends up as the lowest byte, matching how the length is
  // written when sealing.
  for (int i = 7; i >= 0; --i) length = (length << 8) | static_cast<std::uint8_t>(file_bytes[i]);
  const std::string_view iv = file_bytes.substr(8, kSessionIvBytes);
  const std::string_view cipher = file_bytes.substr(kSessionHeaderBytes);
  // A file of just the header passes this check and opens to an empty payload.
  if (cipher.size() % kAesBlock != 0) throw CookieFileReadError("Cookie file cipher text is not whole blocks");

  std::string payload;
  payload.reserve(cipher.size());
  const CipherContext ctx = start(key, iv, false);
  // substr clamps the last piece to the bytes that remain.
  for (std::size_t pos = 0; pos < cipher.size(); pos += chunk_bytes) update(ctx.get(), cipher.substr(pos, chunk_bytes), payload);
  // The stored length is only believed as far as the bytes go.
  if (length < payload.size()) payload.resize(static_cast<std::size_t>(length));
  return payload;
}

}  // namespace kiosdeck::pcookies
