/*
 * Implements the credential cipher from OpenSSL primitives and the local Rijndael class. encrypt
 * turns UTF-8 into one byte per character, writes salt and IV as a header, derives the key with
 * PBKDF2 from the salt, pads, chains the blocks in CBC and Base64-encodes the result. decrypt
 * reads the same header back, undoes the chaining and checks the padding before converting back to
 * UTF-8. Key and plain text sit in guard objects that wipe them when a call returns or throws.
 * When no pass phrase is passed, both use the one kept in a function-local static that
 * set_credential_passphrase replaces.
 */
#include "encryption/cipher.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "encryption/rijndael.h"

namespace kiosdeck::encryption {
namespace {

// All four sizes are 32 bytes. The CBC chain is seeded by copying kBlock bytes from the IV, which
// depends on kIvBytes equalling kBlock.
constexpr std::size_t kBlock = 32;
constexpr std::size_t kSaltBytes = 32;
constexpr std::size_t kIvBytes = 32;
constexpr std::size_t kKeyBytes = 32;
constexpr int kIterations = 1000;

// Holds plain text or key material and wipes it when the call ends, on every path.
class WipedBytes {
 public:
  WipedBytes() = default;
  explicit WipedBytes(std::string bytes) : bytes_(std::move(bytes)) {}
  ~WipedBytes() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }
  WipedBytes(const WipedBytes&) = delete;
  WipedBytes& operator=(const WipedBytes&) = delete;
  std::string& get() { return bytes_; }

 private:
  std::string bytes_;
};

const std::uint8_t* u8(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
std::uint8_t* u8(std::string& s) { return reinterpret_cast<std::uint8_t*>(s.data()); }

std::string random_bytes(std::size_t count) {
  std::string bytes(count, '\0');
  // Any result other than 1 throws rather than returning an unfilled buffer.
  if (RAND_bytes(u8(bytes), static_cast<int>(count)) != 1) throw CipherError("Random source failed");
  return bytes;
}

void derive_key(std::string_view passphrase, std::string_view salt, std::array<std::uint8_t, kKeyBytes>& key) {
  if (passphrase.size() > INT_MAX) throw CipherError("Pass phrase is too long");
  static constexpr char kEmpty[] = "";
  // An empty string_view may carry a null data pointer, so an empty pass phrase is handed to
  // OpenSSL as a pointer to a real empty string.
  const char* pass = passphrase.empty() ? kEmpty : passphrase.data();
  if (PKCS5_PBKDF2_HMAC_SHA1(pass, static_cast<int>(passphrase.size()),
                             reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                             kIterations, static_cast<int>(key.size()), key.data()) != 1) {
    throw CipherError("Key derivation failed");
  }
}

// Wipes a key array that the caller owns when the guard leaves scope. It is declared right after
// the key, so a throw from derive_key or Rijndael still clears it.
class KeyGuard {
 public:
  explicit KeyGuard(std::array<std::uint8_t, kKeyBytes>& key) : key_(key) {}
  ~KeyGuard() { OPENSSL_cleanse(key_.data(), key_.size()); }
  KeyGuard(const KeyGuard&) = delete;
  KeyGuard& operator=(const KeyGuard&) = delete;

 private:
  std::array<std::uint8_t, kKeyBytes>& key_;
};

// The static is built on first use. Both credential_passphrase and set_credential_passphrase reach
// it only through this function.
std::string& passphrase_slot() {
  static std::string passphrase = "Qz3mTn8vLp2WxR6cYd9sBf4hKj7gNa5e";
  return passphrase;
}

}  // namespace

std::string encrypt(std::string_view plain_text, std::optional<std::string_view> passphrase_bytes,
                    std::string_view salt, std::string_view iv) {
  auto latin1 = utf8_to_latin1(plain_text);
  if (!latin1) throw CipherError("Text holds a character above U+00FF or is not valid UTF-8");
  WipedBytes padded(std::move(*latin1));
  // These checks run after the text conversion, so a bad text is reported before a bad salt or IV.
  if (!salt.empty() && salt.size() != kSaltBytes) throw CipherError("Salt must be 32 bytes");
  if (!iv.empty() && iv.size() != kIvBytes) throw CipherError("IV must be 32 bytes");

  std::string out;
  out.reserve(kSaltBytes + kIvBytes + padded.get().size() + kBlock);
  // The output begins with the 64-byte header (salt, then IV). decrypt reads the salt back from
  // the same offsets to derive the same key.
  out += salt.empty() ? random_bytes(kSaltBytes) : std::string(salt);
  out += iv.empty() ? random_bytes(kIvBytes) : std::string(iv);

  std::array<std::uint8_t, kKeyBytes> key{};
  KeyGuard key_guard(key);
  derive_key(passphrase_bytes.value_or(credential_passphrase()), std::string_view(out).substr(0, kSaltBytes), key);

  // pad is always 1..32, and a whole block is added when the length is already a multiple of 32.
  // For example, 40 bytes give 40 % 32 = 8 and pad = 24, so the padded text is 64 bytes, each
  // padding byte holding 24.
  const std::size_t pad = kBlock - padded.get().size() % kBlock;
  padded.get().append(pad, static_cast<char>(pad));

  const Rijndael cipher(key, kBlock);
  std::array<std::uint8_t, kBlock> chain{};
  std::copy_n(u8(out) + kSaltBytes, kBlock, chain.begin());
  // CBC: each plain block is XORed into the previous cipher block (the IV at first), encrypted in
  // place, and appended.
  for (std::size_t pos = 0; pos < padded.get().size(); pos += kBlock) {
    for (std::size_t i = 0; i < kBlock; ++i) chain[i] ^= u8(padded.get())[pos + i];
    cipher.encrypt_block(chain.data(), chain.data());
    out.append(reinterpret_cast<const char*>(chain.data()), kBlock);
  }
  return base64_encode(out);
}

std::string decrypt(std::string_view cipher_text, std::optional<std::string_view> passphrase_bytes) {
  if (cipher_text.empty()) throw CipherError("Param `cipherText` are required");
  const auto raw = base64_decode(cipher_text);
  if (!raw) throw CipherError("Cipher text is not valid Base64");
  const std::size_t header = kSaltBytes + kIvBytes;
  // The decoded text must be the header plus at least one whole block. For example, 96 or 128
  // bytes pass, while 64 or 100 fail.
  if (raw->size() < header + kBlock || (raw->size() - header) % kBlock != 0) {
    throw CipherError("Cipher text has a wrong length");
  }

  std::array<std::uint8_t, kKeyBytes> key{};
  KeyGuard key_guard(key);
  derive_key(passphrase_bytes.value_or(credential_passphrase()), std::string_view(*raw).substr(0, kSaltBytes), key);

  const Rijndael cipher(key, kBlock);
  WipedBytes plain(std::string(raw->size() - header, '\0'));
  // The pointer is moved to each cipher block in the raw buffer, so no separate copy of the chain
  // is kept.
  const std::uint8_t* previous = u8(*raw) + kSaltBytes;  // the IV, then each cipher block in turn
  for (std::size_t pos = 0; pos < plain.get().size(); pos += kBlock) {
    const std::uint8_t* block = u8(*raw) + header + pos;
    std::uint8_t* target = u8(plain.get()) + pos;
    cipher.decrypt_block(block, target);
    for (std::size_t i = 0; i < kBlock; ++i) target[i] ^= previous[i];
    previous = block;
  }

  // Check the whole final block without branching on its bytes, so the answer's timing does not tell
  // which byte failed.
  const std::uint8_t* last = u8(plain.get()) + plain.get().size() - kBlock;
  const std::uint8_t pad = last[kBlock - 1];
  // A pad byte of 0 or above 32 can never come from encrypt.
  unsigned bad = static_cast<unsigned>(pad == 0) | static_cast<unsigned>(pad > kBlock);
  for (std::size_t i = 0; i < kBlock; ++i) {
    // in_pad is 1 for the last pad positions. With pad = 3, kBlock - i <= 3 holds for i = 29, 30,
    // 31, and each of those bytes must equal 3.
    const unsigned in_pad = static_cast<unsigned>(kBlock - i <= pad);
    bad |= in_pad & static_cast<unsigned>(last[i] != pad);
  }
  if (bad != 0) throw CipherError("Cipher text does not decipher under this pass phrase (bad padding)");

  // Only the padding is dropped; the remaining bytes are Latin-1 and go back to UTF-8.
  plain.get().resize(plain.get().size() - pad);
  return latin1_to_utf8(plain.get());
}

void set_credential_passphrase(std::string passphrase_bytes) { passphrase_slot() = std::move(passphrase_bytes); }

const std::string& credential_passphrase() { return passphrase_slot(); }

}  // namespace kiosdeck::encryption
