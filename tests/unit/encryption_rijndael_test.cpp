/*
 * Checks the Rijndael block cipher in three ways: against published known answers, against
 * OpenSSL's AES on random data, and by round trips over every supported block and key length.
 * Small helpers build a fresh cipher for each call, and the size of the input block selects the
 * block length, so every test drives encrypt_block and decrypt_block through the same path.
 * Results are turned into hex text so that a mismatch prints both values readably. Further tests
 * pin the round count rule, in-place operation and the rejection of unsupported lengths.
 */
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "encryption/hex.h"
#include "encryption/rijndael.h"

namespace kiosdeck::encryption {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Turns a hex literal into bytes and records a test failure naming the text when it is not valid
// hex.
Bytes from_hex(std::string_view hex) {
  const auto raw = hex_decode(hex);
  EXPECT_TRUE(raw.has_value()) << hex;
  return Bytes(raw->begin(), raw->end());
}

// Views the bytes as chars so hex_encode, which takes a string_view, can render them. Tests
// compare this text rather than raw vectors, so a failure shows both sides in hex.
std::string to_hex(const Bytes& bytes) {
  return hex_encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The block length is the input's size, so a 32-byte input exercises the 256-bit block. The output
// buffer has the same size.
Bytes encrypt_one(const Bytes& key, const Bytes& block) {
  const Rijndael cipher(key, block.size());
  Bytes out(block.size());
  cipher.encrypt_block(block.data(), out.data());
  return out;
}

// Mirrors encrypt_one: a new cipher built from the same key and block size, with the result
// written to a separate buffer.
Bytes decrypt_one(const Bytes& key, const Bytes& block) {
  const Rijndael cipher(key, block.size());
  Bytes out(block.size());
  cipher.decrypt_block(block.data(), out.data());
  return out;
}

// One known-answer case: hex key, hex plain text and expected hex cipher text, plus a name that
// SCOPED_TRACE prints on failure.
struct Vector {
  const char* name;
  const char* key;
  const char* plain;
  const char* cipher;
};

// Published known answers: FIPS-197 appendix C (AES = Rijndael with a 128-bit block) and the Rijndael
// authors' table for plain text 3243f6a8... under key 2b7e1516..., each truncated to the block and key
// length, including the 256-bit block with the 256-bit key that the credential cipher uses.
const Vector kVectors[] = {
    {"FIPS-197 C.1 AES-128", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"FIPS-197 C.2 AES-192", "000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
     "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"FIPS-197 C.3 AES-256", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
    {"Rijndael block 128 key 128", "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
     "3925841d02dc09fbdc118597196a0b32"},
    {"Rijndael block 128 key 160", "2b7e151628aed2a6abf7158809cf4f3c762e7160", "3243f6a8885a308d313198a2e0370734",
     "231d844639b31b412211cfe93712b880"},
    {"Rijndael block 128 key 192", "2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da5",
     "3243f6a8885a308d313198a2e0370734", "f9fb29aefc384a250340d833b87ebc00"},
    {"Rijndael block 128 key 224", "2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da56a784d90",
     "3243f6a8885a308d313198a2e0370734", "8faa8fe4dee9eb17caa4797502fc9d3f"},
    {"Rijndael block 128 key 256", "2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da56a784d9045190cfe",
     "3243f6a8885a308d313198a2e0370734", "1a6e6c2c662e7da6501ffb62bc9e93f3"},
    {"Rijndael block 256 key 256", "2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da56a784d9045190cfe",
     "3243f6a8885a308d313198a2e03707344a4093822299f31d0082efa98ec4e6c8",
     "a49406115dfb30a40418aafa4869b7c6a886ff31602a7dd19c889dc64f7e4e7a"},
};

// Each vector is checked in both directions, so a decrypt path that only mirrors a broken encrypt
// still fails.
TEST(Rijndael, PublishedKnownAnswersBothDirections) {
  for (const auto& v : kVectors) {
    SCOPED_TRACE(v.name);
    EXPECT_EQ(to_hex(encrypt_one(from_hex(v.key), from_hex(v.plain))), v.cipher);
    EXPECT_EQ(to_hex(decrypt_one(from_hex(v.key), from_hex(v.cipher))), v.plain);
  }
}

// Rounds follow the longer of block and key. A 16-byte block with a 16-byte key gives 10; a
// 32-byte side on either end gives 14; a 24-byte key with a 20-byte block gives 12 because the key
// is the longer.
TEST(Rijndael, RoundCountsFollowTheLongerOfBlockAndKey) {
  const Bytes key16(16), key32(32);
  EXPECT_EQ(Rijndael(key16, 16).rounds(), 10u);
  EXPECT_EQ(Rijndael(key16, 32).rounds(), 14u);
  EXPECT_EQ(Rijndael(key32, 16).rounds(), 14u);
  EXPECT_EQ(Rijndael(Bytes(24), 20).rounds(), 12u);
  EXPECT_EQ(Rijndael(key32, 32).block_bytes(), 32u);
}

// Picks the OpenSSL AES cipher for the key length. Any length other than 16 or 24 falls to
// AES-256, and the callers here pass only 16, 24 or 32.
const EVP_CIPHER* openssl_aes_ecb(std::size_t key_bytes) {
  switch (key_bytes) {
    case 16: return EVP_aes_128_ecb();
    case 24: return EVP_aes_192_ecb();
    default: return EVP_aes_256_ecb();
  }
}

// Runs one block through OpenSSL in ECB mode with padding off, so EVP_CipherUpdate alone emits the
// block and no final call is made. The unique_ptr's deleter frees the context on every return.
Bytes openssl_aes(const Bytes& key, const Bytes& block, bool encrypt) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  EXPECT_EQ(EVP_CipherInit_ex(ctx.get(), openssl_aes_ecb(key.size()), nullptr, key.data(), nullptr, encrypt ? 1 : 0), 1);
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  Bytes out(block.size());
  int len = 0;
  EXPECT_EQ(EVP_CipherUpdate(ctx.get(), out.data(), &len, block.data(), static_cast<int>(block.size())), 1);
  // With padding off and a 16-byte input, the whole block must come out of the single update call.
  EXPECT_EQ(len, 16);
  return out;
}

// With a 128-bit block the same code is AES, so OpenSSL's AES checks the S-box, the row shifts, the
// column mixing and the key schedule (including the extra SubWord step of 256-bit keys) on random data.
TEST(Rijndael, MatchesOpenSslAesOnRandomInputs) {
  // A fixed seed keeps the random keys and blocks the same on every run, so a failure can be
  // reproduced.
  std::mt19937 rng(20240601);
  std::uniform_int_distribution<int> byte(0, 255);
  // Runs 300 random key and block pairs for each AES key length. ASSERT stops at the first
  // mismatch and prints the key.
  for (const std::size_t key_bytes : {16u, 24u, 32u}) {
    for (int trial = 0; trial < 300; ++trial) {
      Bytes key(key_bytes), block(16);
      for (auto& b : key) b = static_cast<std::uint8_t>(byte(rng));
      for (auto& b : block) b = static_cast<std::uint8_t>(byte(rng));
      ASSERT_EQ(to_hex(encrypt_one(key, block)), to_hex(openssl_aes(key, block, true))) << "key " << to_hex(key);
      // The random block is decrypted directly rather than a cipher text, so the inverse path is
      // checked against OpenSSL on its own, not only as the undoing of encrypt.
      ASSERT_EQ(to_hex(decrypt_one(key, block)), to_hex(openssl_aes(key, block, false))) << "key " << to_hex(key);
    }
  }
}

TEST(Rijndael, DecryptInvertsEncryptForEveryBlockAndKeyLength) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(0, 255);
  // Steps of 4 bytes cover every block and key length from 16 to 32, which is 25 combinations with
  // 50 trials each.
  for (std::size_t block_bytes = 16; block_bytes <= 32; block_bytes += 4) {
    for (std::size_t key_bytes = 16; key_bytes <= 32; key_bytes += 4) {
      for (int trial = 0; trial < 50; ++trial) {
        Bytes key(key_bytes), block(block_bytes);
        for (auto& b : key) b = static_cast<std::uint8_t>(byte(rng));
        for (auto& b : block) b = static_cast<std::uint8_t>(byte(rng));
        const Bytes sealed = encrypt_one(key, block);
        // Catches an encrypt that returns its input unchanged, which the round trip below would
        // otherwise accept.
        ASSERT_NE(sealed, block);
        ASSERT_EQ(decrypt_one(key, sealed), block) << block_bytes << "/" << key_bytes;
      }
    }
  }
}

TEST(Rijndael, InPlaceOperationGivesTheSameResult) {
  const Bytes key = from_hex("2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da56a784d9045190cfe");
  Bytes block = from_hex("3243f6a8885a308d313198a2e03707344a4093822299f31d0082efa98ec4e6c8");
  const Rijndael cipher(key, 32);
  // Input and output are the same buffer, so the cipher must read the whole block before writing
  // any of it. The expected text is the 256-bit block and key vector above.
  cipher.encrypt_block(block.data(), block.data());
  EXPECT_EQ(to_hex(block), "a49406115dfb30a40418aafa4869b7c6a886ff31602a7dd19c889dc64f7e4e7a");
  cipher.decrypt_block(block.data(), block.data());
  EXPECT_EQ(to_hex(block), "3243f6a8885a308d313198a2e03707344a4093822299f31d0082efa98ec4e6c8");
}

TEST(Rijndael, RefusesUnsupportedLengths) {
  // Each bad length is tried once as the key and once as the block, with the other argument a
  // valid 32. Only the bad one can cause the throw: a length below 16, above 32, or not a multiple
  // of 4.
  for (const std::size_t bad : {0u, 8u, 15u, 17u, 18u, 36u, 64u}) {
    EXPECT_THROW(Rijndael(Bytes(bad), 32), std::invalid_argument) << "key " << bad;
    EXPECT_THROW(Rijndael(Bytes(32), bad), std::invalid_argument) << "block " << bad;
  }
}

}  // namespace
}  // namespace kiosdeck::encryption
