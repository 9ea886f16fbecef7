#include <array>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "encryption/cipher.h"
#include "encryption/hex.h"
#include "encryption/rijndael.h"

namespace kiosdeck::encryption {
namespace {

const std::string kSalt(32, '\x11');
const std::string kIv = [] {
  std::string iv;
  for (int i = 0; i < 32; ++i) iv.push_back(static_cast<char>(0xA0 + i));
  return iv;
}();
// The log's kind of pass phrase: 32 raw bytes from 64 hex digits, most of them not ASCII.
const std::string kLogPassphrase = *hex_decode("9e4b17d2a85c03f6e1b749a2d06c58e3f27a94c1d5b0e863a71f2c49b8d60e15");
const std::string kCredentialPassphrase = "Qz3mTn8vLp2WxR6cYd9sBf4hKj7gNa5e";

std::string decoded(const std::string& cipher_text) {
  const auto raw = base64_decode(cipher_text);
  EXPECT_TRUE(raw.has_value());
  return raw.value_or("");
}

TEST(CredentialCipher, SizesFollowTheBlockCount) {
  struct Case {
    std::size_t chars;
    std::size_t bytes;
    std::size_t text_length;
    std::string_view ending;
  };
  const Case cases[] = {{0, 96, 128, ""},   {5, 96, 128, ""},    {31, 96, 128, ""},  {32, 128, 172, "="},
                        {63, 128, 172, "="}, {64, 160, 216, "=="}, {95, 160, 216, "=="}, {96, 192, 256, ""},
                        {127, 192, 256, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chars);
    const std::string plain(c.chars, 'p');
    const std::string sealed = encrypt(plain);
    EXPECT_EQ(sealed.size(), c.text_length);
    EXPECT_EQ(decoded(sealed).size(), c.bytes);
    EXPECT_EQ(sealed.find_first_of("\r\n"), std::string::npos);
    const std::string_view tail = std::string_view(sealed).substr(sealed.size() - 2);
    if (c.ending.empty()) {
      EXPECT_EQ(tail.find('='), std::string::npos);
    } else if (c.ending == "=") {
      EXPECT_TRUE(tail[0] != '=' && tail[1] == '=');
    } else {
      EXPECT_EQ(tail, "==");
    }
    EXPECT_EQ(decrypt(sealed), plain);
  }
}

TEST(CredentialCipher, FreshSaltAndIvEveryTime) {
  const std::string a = encrypt("hunter2");
  const std::string b = encrypt("hunter2");
  EXPECT_NE(a, b);
  EXPECT_NE(decoded(a).substr(0, 32), decoded(b).substr(0, 32));
  EXPECT_NE(decoded(a).substr(32, 32), decoded(b).substr(32, 32));
  EXPECT_EQ(decrypt(a), "hunter2");
  EXPECT_EQ(decrypt(b), "hunter2");
}

// With salt and IV given the result is reproducible and is exactly salt | IV | Rijndael-256-CBC under the
// PBKDF2-HMAC-SHA1 key, computed here step by step from OpenSSL's PBKDF2 and the block cipher alone.
TEST(CredentialCipher, GivenSaltAndIvReproduceTheDocumentedConstruction) {
  const std::string plain = "Secret-Pass_123 and more than 32 characters";
  const std::string sealed = encrypt(plain, std::nullopt, kSalt, kIv);
  EXPECT_EQ(sealed, encrypt(plain, std::nullopt, kSalt, kIv));
  const std::string raw = decoded(sealed);
  ASSERT_EQ(raw.size(), 128u);
  EXPECT_EQ(raw.substr(0, 32), kSalt);
  EXPECT_EQ(raw.substr(32, 32), kIv);

  std::array<std::uint8_t, 32> key{};
  ASSERT_EQ(PKCS5_PBKDF2_HMAC_SHA1(kCredentialPassphrase.data(), 32,
                                   reinterpret_cast<const unsigned char*>(kSalt.data()), 32, 1000, 32, key.data()),
            1);
  std::string padded = plain;
  padded.append(64 - plain.size(), static_cast<char>(64 - plain.size()));
  const Rijndael cipher(key, 32);
  std::string expected;
  std::array<std::uint8_t, 32> chain{};
  std::copy(kIv.begin(), kIv.end(), chain.begin());
  for (std::size_t pos = 0; pos < padded.size(); pos += 32) {
    for (std::size_t i = 0; i < 32; ++i) chain[i] ^= static_cast<std::uint8_t>(padded[pos + i]);
    cipher.encrypt_block(chain.data(), chain.data());
    expected.append(reinterpret_cast<const char*>(chain.data()), 32);
  }
  EXPECT_EQ(raw.substr(64), expected);
}

TEST(CredentialCipher, EmptyTextIsOneBlockOfPurePadding) {
  const std::string sealed = encrypt("", std::nullopt, kSalt, kIv);
  EXPECT_EQ(sealed.size(), 128u);
  EXPECT_EQ(decrypt(sealed), "");

  std::array<std::uint8_t, 32> key{};
  ASSERT_EQ(PKCS5_PBKDF2_HMAC_SHA1(kCredentialPassphrase.data(), 32,
                                   reinterpret_cast<const unsigned char*>(kSalt.data()), 32, 1000, 32, key.data()),
            1);
  const std::string raw = decoded(sealed);
  std::array<std::uint8_t, 32> block{};
  Rijndael(key, 32).decrypt_block(reinterpret_cast<const std::uint8_t*>(raw.data()) + 64, block.data());
  for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(block[i] ^ static_cast<std::uint8_t>(kIv[i]), 32) << i;
}

TEST(CredentialCipher, LatinOneCharactersAreSingleBytes) {
  const std::string sealed = encrypt("caf\xC3\xA9", std::nullopt, kSalt, kIv);  // "café"
  EXPECT_EQ(decrypt(sealed), "caf\xC3\xA9");
  // é entered as the one byte 0xE9: the same cipher text as a 4-byte text would give, i.e. one block
  // whose padding is 28 bytes, which a decipher with the raw Rijndael confirms.
  std::array<std::uint8_t, 32> key{};
  ASSERT_EQ(PKCS5_PBKDF2_HMAC_SHA1(kCredentialPassphrase.data(), 32,
                                   reinterpret_cast<const unsigned char*>(kSalt.data()), 32, 1000, 32, key.data()),
            1);
  const std::string raw = decoded(sealed);
  std::array<std::uint8_t, 32> block{};
  Rijndael(key, 32).decrypt_block(reinterpret_cast<const std::uint8_t*>(raw.data()) + 64, block.data());
  for (std::size_t i = 0; i < 32; ++i) block[i] ^= static_cast<std::uint8_t>(kIv[i]);
  EXPECT_EQ(block[3], 0xE9);
  EXPECT_EQ(block[4], 28);
  EXPECT_EQ(block[31], 28);

  const std::string all_latin1 = [] {
    std::string text;
    for (int c = 1; c < 256; ++c) text += latin1_to_utf8(std::string(1, static_cast<char>(c)));
    return text;
  }();
  EXPECT_EQ(decrypt(encrypt(all_latin1)), all_latin1);
  EXPECT_EQ(decrypt(encrypt(std::string("a\0b", 3))), std::string("a\0b", 3));
}

TEST(CredentialCipher, RefusesCharactersAboveLatinOne) {
  const char* refused[] = {
      "\xE4\xB8\xAD",          // U+4E2D, a Chinese character
      "ok \xF0\x9F\x98\x80",   // U+1F600, an emoji
      "\xC4\x80",              // U+0100, the first one too far
      "\xC3",                  // cut UTF-8 sequence
      "\xE9",                  // a bare Latin-1 byte is not UTF-8
      "\xC1\xA9",              // overlong form
  };
  for (const char* text : refused) {
    EXPECT_THROW(encrypt(text), CipherError) << text;
  }
}

TEST(CredentialCipher, BothPassphraseKindsWorkAndDoNotCrossDecipher) {
  const std::string plain = "password-of-the-shop";
  const std::string under_log = encrypt(plain, kLogPassphrase);
  const std::string under_credentials = encrypt(plain, kCredentialPassphrase);
  EXPECT_EQ(decrypt(under_log, kLogPassphrase), plain);
  EXPECT_EQ(decrypt(under_credentials, kCredentialPassphrase), plain);
  EXPECT_EQ(decrypt(under_credentials), plain);  // the default is the credential pass phrase

  // Under the other pass phrase the padding check almost always fails; when it passes by chance the
  // text still differs. Many trials make both paths likely to be visited.
  for (int trial = 0; trial < 40; ++trial) {
    const std::string a = encrypt(plain, kLogPassphrase);
    try {
      EXPECT_NE(decrypt(a, kCredentialPassphrase), plain);
    } catch (const CipherError&) {
    }
    const std::string b = encrypt(plain);
    try {
      EXPECT_NE(decrypt(b, kLogPassphrase), plain);
    } catch (const CipherError&) {
    }
  }
  EXPECT_EQ(decrypt(encrypt("x", std::string_view("")), std::string_view("")), "x");
}

TEST(CredentialCipher, ConfiguredCredentialPassphraseIsTheDefault) {
  EXPECT_EQ(credential_passphrase(), kCredentialPassphrase);
  const std::string old_sealed = encrypt("pw");
  set_credential_passphrase("AnotherPassphraseOf32Characters0");
  const std::string new_sealed = encrypt("pw");
  EXPECT_EQ(decrypt(new_sealed, std::string_view("AnotherPassphraseOf32Characters0")), "pw");
  EXPECT_EQ(decrypt(old_sealed, kCredentialPassphrase), "pw");
  set_credential_passphrase(kCredentialPassphrase);
  EXPECT_EQ(decrypt(old_sealed), "pw");
}

TEST(CredentialCipher, EmptyCipherTextNamesTheParameter) {
  try {
    decrypt("");
    FAIL() << "no error";
  } catch (const CipherError& e) {
    EXPECT_STREQ(e.what(), "Param `cipherText` are required");
  }
}

TEST(CredentialCipher, RefusesMalformedCipherTexts) {
  const std::string good = encrypt("abc", std::nullopt, kSalt, kIv);
  const std::string raw = decoded(good);
  const std::string cases[] = {
      "not base64!",
      good.substr(0, good.size() - 1),                   // length not a multiple of 4
      good.substr(0, 60) + " " + good.substr(61),        // a space inside
      good.substr(0, 64) + "\n" + good.substr(64, 63),   // a line break
      good.substr(0, 100) + "=" + good.substr(101),      // padding in the middle
      base64_encode(raw.substr(0, 64)),                  // salt and IV without a block
      base64_encode(raw.substr(0, 95)),                  // one byte short
      base64_encode(raw + "x"),                          // one byte long
      base64_encode(raw.substr(0, 63)),
      base64_encode("short"),
      "====",
  };
  for (const auto& text : cases) {
    EXPECT_THROW(decrypt(text), CipherError) << text;
  }
  EXPECT_EQ(decrypt(good), "abc");
}

TEST(CredentialCipher, DamagedPaddingIsReported) {
  // Flipping a byte of the IV flips the same byte of the first (here: only) plain block; the last byte
  // holds the pad count, so a flip there breaks the padding deterministically.
  std::string raw = decoded(encrypt("abc", std::nullopt, kSalt, kIv));
  raw[63] = static_cast<char>(raw[63] ^ 0x40);
  EXPECT_THROW(decrypt(base64_encode(raw)), CipherError);
  raw[63] = static_cast<char>(raw[63] ^ 0x40);
  raw[60] = static_cast<char>(raw[60] ^ 0x01);  // inside the 29 pad bytes
  EXPECT_THROW(decrypt(base64_encode(raw)), CipherError);
  raw[60] = static_cast<char>(raw[60] ^ 0x01);
  EXPECT_EQ(decrypt(base64_encode(raw)), "abc");
}

TEST(CredentialCipher, RefusesWrongSizedSaltOrIv) {
  EXPECT_THROW(encrypt("a", std::nullopt, std::string(16, 's')), CipherError);
  EXPECT_THROW(encrypt("a", std::nullopt, kSalt, std::string(33, 'i')), CipherError);
  EXPECT_EQ(decoded(encrypt("a", std::nullopt, kSalt)).substr(0, 32), kSalt);
  EXPECT_EQ(decoded(encrypt("a", std::nullopt, {}, kIv)).substr(32, 32), kIv);
}

TEST(CredentialCipher, ConcurrentCallsDoNotDisturbEachOther) {
  std::vector<std::thread> threads;
  std::array<int, 8> failures{};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 25; ++i) {
        const std::string plain = "thread " + std::to_string(t) + " item " + std::to_string(i);
        const auto pass = (t % 2 == 0) ? std::optional<std::string_view>(kLogPassphrase) : std::nullopt;
        if (decrypt(encrypt(plain, pass), pass) != plain) ++failures[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (const int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
}  // namespace kiosdeck::encryption
