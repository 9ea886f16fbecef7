#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kiosdeck::encryption {

// The Rijndael block cipher as its authors proposed it: block and key lengths chosen independently
// among 128, 160, 192, 224 and 256 bits. AES is the special case of a 128-bit block. The credential
// cipher needs a 256-bit block, which neither OpenSSL nor any other Debian package offers, so the cipher
// is written here. It is generic over the block length so that the 128-bit case can be checked against
// AES implementations, which exercises the same round functions and key schedule.
//
// Table look-ups make this implementation unsuited to hostile co-located processes timing the cache;
// it serves short credentials on a desktop, where that is not the threat.
class Rijndael {
 public:
  static constexpr std::size_t kMaxBlockBytes = 32;

  // key: 16, 20, 24, 28 or 32 bytes; block_bytes: 16, 20, 24, 28 or 32. Throws std::invalid_argument.
  Rijndael(std::span<const std::uint8_t> key, std::size_t block_bytes);
  ~Rijndael();  // wipes the key schedule
  Rijndael(const Rijndael&) = delete;
  Rijndael& operator=(const Rijndael&) = delete;

  std::size_t block_bytes() const { return 4 * nb_; }
  std::size_t rounds() const { return rounds_; }

  // One block each; in and out are block_bytes() long and may be the same buffer.
  void encrypt_block(const std::uint8_t* in, std::uint8_t* out) const;
  void decrypt_block(const std::uint8_t* in, std::uint8_t* out) const;

 private:
  // Largest schedule: Nb = 8 with 14 rounds -> 8 * 15 words of 4 bytes.
  static constexpr std::size_t kMaxScheduleBytes = 4 * 8 * 15;

  std::size_t nb_;      // block length in 32-bit columns
  std::size_t rounds_;  // Nr = max(Nb, Nk) + 6
  // State byte r + 4c takes, after ShiftRows, the byte at shift_from_[r + 4c]; the inverse likewise.
  std::array<std::uint8_t, kMaxBlockBytes> shift_from_{};
  std::array<std::uint8_t, kMaxBlockBytes> unshift_from_{};
  std::array<std::uint8_t, kMaxScheduleBytes> schedule_{};
};

}  // namespace kiosdeck::encryption
