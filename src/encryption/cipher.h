#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "encryption/base64.h"
#include "encryption/text_bytes.h"

namespace kiosdeck::encryption {

// Raised for every failure of encrypt/decrypt; the message says what was wrong with the input.
class CipherError : public std::runtime_error {
 public:
  using runtime_error::runtime_error;
};

// The credential cipher: PBKDF2-HMAC-SHA1 (1000 iterations, 32-byte key) over the pass phrase and a
// fresh 32-byte salt, PKCS#7 padding to 32 bytes, Rijndael-256 in CBC mode under a fresh 32-byte IV;
// the result is Base64(salt | IV | cipher blocks). It carries no check value, so it hides texts from a
// reader of the database or the log but does not detect tampering.
//
// Texts are UTF-8; each character must be U+0000..U+00FF and enters the cipher as one byte (a character
// above U+00FF -> CipherError). passphrase_bytes are raw bytes (the log passes 32 raw bytes from hex;
// credentials pass the configured ASCII text); nullopt -> the credential pass phrase. salt and iv, when
// not empty, must be 32 bytes each and make the result reproducible; empty -> fresh random bytes.
std::string encrypt(std::string_view plain_text, std::optional<std::string_view> passphrase_bytes = std::nullopt,
                    std::string_view salt = {}, std::string_view iv = {});

// Inverse of encrypt; returns UTF-8. Throws CipherError for an empty text ("Param `cipherText` are
// required"), invalid Base64, a decoded length other than 64 + 32k (k >= 1), and a final block whose
// padding is not PKCS#7 (the usual sign of a wrong pass phrase).
std::string decrypt(std::string_view cipher_text, std::optional<std::string_view> passphrase_bytes = std::nullopt);

// The credential pass phrase (config.json `cipher_passphrase`), default "Qz3mTn8vLp2WxR6cYd9sBf4hKj7gNa5e".
// Set once at start-up, before any other thread starts; read-only afterwards, hence unguarded.
void set_credential_passphrase(std::string passphrase_bytes);
const std::string& credential_passphrase();

}  // namespace kiosdeck::encryption
