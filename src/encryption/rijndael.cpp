/*
 * Implements Rijndael for any block and key length from 16 to 32 bytes in steps of 4. The S-box
 * and the GF(2^8) multiplication tables are computed at compile time from field arithmetic. The
 * constructor fixes the column count and round count, precomputes where ShiftRows and its inverse
 * take each state byte, and expands the key into the round-key schedule. encrypt_block and
 * decrypt_block then run the rounds on a local state copy, reading round k's key at offset k times
 * the block length, and wipe their scratch buffers afterwards.
 */
#include "encryption/rijndael.h"

#include <algorithm>
#include <stdexcept>

#include <openssl/crypto.h>

namespace kiosdeck::encryption {
namespace {

using Table = std::array<std::uint8_t, 256>;

// Doubles x in GF(2^8). When the top bit falls out, the result is reduced by 0x1B (the field
// polynomial without its x^8 term).
constexpr std::uint8_t xtime(std::uint8_t x) {
  return static_cast<std::uint8_t>((x << 1) ^ ((x & 0x80) != 0 ? 0x1B : 0x00));
}

// Shift-and-add multiplication: for each set bit of b, the current multiple of a is XORed in, and
// a doubles on each step.
constexpr std::uint8_t gf_mul(std::uint8_t a, std::uint8_t b) {
  std::uint8_t product = 0;
  while (b != 0) {
    if ((b & 1) != 0) product ^= a;
    a = xtime(a);
    b >>= 1;
  }
  return product;
}

constexpr std::uint8_t rotl8(std::uint8_t x, int n) {
  return static_cast<std::uint8_t>((x << n) | (x >> (8 - n)));
}

// The S-box is derived rather than typed in, so a wrong table entry cannot hide: the inverse in GF(2^8)
// followed by the affine map of the cipher's definition.
constexpr Table make_sbox() {
  // exp and log tables over the 255 nonzero elements, with 3 as the generator; exp[255 - log v] is
  // then the inverse of v.
  Table exp{}, log{};
  std::uint8_t x = 1;
  for (int i = 0; i < 255; ++i) {  // 3 generates the multiplicative group
    exp[i] = x;
    log[x] = static_cast<std::uint8_t>(i);
    x = gf_mul(x, 3);
  }
  Table sbox{};
  for (int v = 0; v < 256; ++v) {
    const std::uint8_t inverse = v == 0 ? 0 : exp[(255 - log[v]) % 255];
    // The affine map XORs the inverse with four rotations of itself and 0x63. For v = 1 the
    // inverse is 1, and 1 ^ 2 ^ 4 ^ 8 ^ 16 ^ 0x63 = 0x7C, matching the assertion below.
    sbox[v] = static_cast<std::uint8_t>(inverse ^ rotl8(inverse, 1) ^ rotl8(inverse, 2) ^ rotl8(inverse, 3) ^
                                        rotl8(inverse, 4) ^ 0x63);
  }
  return sbox;
}

constexpr Table invert(const Table& table) {
  Table inverse{};
  // This works only because the table is a permutation: every output value appears exactly once.
  for (int v = 0; v < 256; ++v) inverse[table[v]] = static_cast<std::uint8_t>(v);
  return inverse;
}

constexpr Table make_mul(std::uint8_t factor) {
  Table t{};
  for (int v = 0; v < 256; ++v) t[v] = gf_mul(static_cast<std::uint8_t>(v), factor);
  return t;
}

constexpr Table kSbox = make_sbox();
constexpr Table kInvSbox = invert(kSbox);
// Multipliers 2 and 3 serve MixColumns; 9, 11, 13 and 14 serve InvMixColumns.
constexpr Table kMul2 = make_mul(2);
constexpr Table kMul3 = make_mul(3);
constexpr Table kMul9 = make_mul(9);
constexpr Table kMul11 = make_mul(11);
constexpr Table kMul13 = make_mul(13);
constexpr Table kMul14 = make_mul(14);

// Checks the derived table against known S-box entries at compile time.
static_assert(kSbox[0x00] == 0x63 && kSbox[0x01] == 0x7C && kSbox[0x53] == 0xED && kSbox[0xFF] == 0x16);

// Row shifts by block length in columns (Nb = 4..8), from the cipher's definition.
constexpr std::size_t row_shift(std::size_t nb, std::size_t row) {
  // Rows are indexed by Nb - 4. For Nb = 8, rows 2 and 3 shift by 3 and 4 instead of 2 and 3.
  constexpr std::size_t kShifts[5][4] = {{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 4}, {0, 1, 3, 4}};
  return kShifts[nb - 4][row];
}

// Accepts 16, 20, 24, 28 and 32. row_shift and the array sizes depend on this range.
bool valid_length(std::size_t bytes) { return bytes >= 16 && bytes <= 32 && bytes % 4 == 0; }

void add_round_key(std::uint8_t* state, const std::uint8_t* round_key, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) state[i] ^= round_key[i];
}

}  // namespace

Rijndael::Rijndael(std::span<const std::uint8_t> key, std::size_t block_bytes) {
  if (!valid_length(key.size())) throw std::invalid_argument("Rijndael key must be 16 to 32 bytes in steps of 4");
  if (!valid_length(block_bytes)) throw std::invalid_argument("Rijndael block must be 16 to 32 bytes in steps of 4");
  nb_ = block_bytes / 4;
  const std::size_t nk = key.size() / 4;
  // For example, a 32-byte key with a 32-byte block gives Nb = Nk = 8 and 14 rounds.
  rounds_ = std::max(nb_, nk) + 6;

  for (std::size_t c = 0; c < nb_; ++c) {
    for (std::size_t r = 0; r < 4; ++r) {
      const std::size_t shift = row_shift(nb_, r);
      // State byte r + 4c reads from column (c + shift) mod Nb of the same row. With Nb = 4, r = 1
      // and c = 0, the shift is 1, so it reads byte 5.
      shift_from_[r + 4 * c] = static_cast<std::uint8_t>(r + 4 * ((c + shift) % nb_));
      unshift_from_[r + 4 * c] = static_cast<std::uint8_t>(r + 4 * ((c + nb_ - shift) % nb_));
    }
  }

  // Key expansion: words w[i] at bytes 4i..4i+3; round k uses words k*Nb .. k*Nb + Nb - 1.
  const std::size_t words = nb_ * (rounds_ + 1);
  std::copy(key.begin(), key.end(), schedule_.begin());
  std::uint8_t rcon = 1;
  for (std::size_t i = nk; i < words; ++i) {
    std::uint8_t temp[4];
    std::copy_n(&schedule_[4 * (i - 1)], 4, temp);
    if (i % nk == 0) {
      const std::uint8_t first = temp[0];
      // RotWord and SubWord are done together: byte j takes the S-box of byte j + 1, and the round
      // constant enters byte 0.
      temp[0] = static_cast<std::uint8_t>(kSbox[temp[1]] ^ rcon);
      temp[1] = kSbox[temp[2]];
      temp[2] = kSbox[temp[3]];
      temp[3] = kSbox[first];
      // The round constant doubles in the field for each key-length step.
      rcon = xtime(rcon);
    } else if (nk > 6 && i % nk == 4) {
      for (auto& b : temp) b = kSbox[b];
    }
    // Each new word is the word Nk back XORed with temp.
    for (std::size_t j = 0; j < 4; ++j) schedule_[4 * i + j] = schedule_[4 * (i - nk) + j] ^ temp[j];
  }
}

// Wipes the round keys when the object is destroyed.
Rijndael::~Rijndael() { OPENSSL_cleanse(schedule_.data(), schedule_.size()); }

void Rijndael::encrypt_block(const std::uint8_t* in, std::uint8_t* out) const {
  const std::size_t n = block_bytes();
  // The work goes through local buffers, so in and out may be the same pointer.
  std::uint8_t state[kMaxBlockBytes];
  std::uint8_t moved[kMaxBlockBytes];
  std::copy_n(in, n, state);
  add_round_key(state, schedule_.data(), n);
  for (std::size_t round = 1; round <= rounds_; ++round) {
    // shift_from_ folds ShiftRows into the S-box look-up.
    for (std::size_t i = 0; i < n; ++i) moved[i] = kSbox[state[shift_from_[i]]];  // SubBytes + ShiftRows
    // The final round skips MixColumns and only copies the shifted bytes back.
    if (round != rounds_) {
      for (std::size_t c = 0; c < n; c += 4) {  // MixColumns
        const std::uint8_t a0 = moved[c], a1 = moved[c + 1], a2 = moved[c + 2], a3 = moved[c + 3];
        state[c] = kMul2[a0] ^ kMul3[a1] ^ a2 ^ a3;
        state[c + 1] = a0 ^ kMul2[a1] ^ kMul3[a2] ^ a3;
        state[c + 2] = a0 ^ a1 ^ kMul2[a2] ^ kMul3[a3];
        state[c + 3] = kMul3[a0] ^ a1 ^ a2 ^ kMul2[a3];
      }
    } else {
      std::copy_n(moved, n, state);
    }
    // Round k's key starts at byte k * n, because each round uses Nb words of 4 bytes.
    add_round_key(state, &schedule_[round * n], n);
  }
  std::copy_n(state, n, out);
  OPENSSL_cleanse(state, sizeof state);
  OPENSSL_cleanse(moved, sizeof moved);
}

void Rijndael::decrypt_block(const std::uint8_t* in, std::uint8_t* out) const {
  const std::size_t n = block_bytes();
  std::uint8_t state[kMaxBlockBytes];
  std::uint8_t moved[kMaxBlockBytes];
  std::copy_n(in, n, state);
  // Decryption starts with the last round key and walks the schedule backwards.
  add_round_key(state, &schedule_[rounds_ * n], n);
  // round runs from rounds_ - 1 down to 0. The post-decrement stops the loop without an unsigned
  // wrap.
  for (std::size_t round = rounds_; round-- > 0;) {
    for (std::size_t i = 0; i < n; ++i) moved[i] = kInvSbox[state[unshift_from_[i]]];  // InvShiftRows + InvSubBytes
    // The round key is added before InvMixColumns, the reverse of the encrypt order.
    add_round_key(moved, &schedule_[round * n], n);
    // Round 0 corresponds to the initial AddRoundKey of encryption, so it has no InvMixColumns.
    if (round != 0) {
      for (std::size_t c = 0; c < n; c += 4) {  // InvMixColumns
        const std::uint8_t a0 = moved[c], a1 = moved[c + 1], a2 = moved[c + 2], a3 = moved[c + 3];
        state[c] = kMul14[a0] ^ kMul11[a1] ^ kMul13[a2] ^ kMul9[a3];
        state[c + 1] = kMul9[a0] ^ kMul14[a1] ^ kMul11[a2] ^ kMul13[a3];
        state[c + 2] = kMul13[a0] ^ kMul9[a1] ^ kMul14[a2] ^ kMul11[a3];
        state[c + 3] = kMul11[a0] ^ kMul13[a1] ^ kMul9[a2] ^ kMul14[a3];
      }
    } else {
      std::copy_n(moved, n, state);
    }
  }
  std::copy_n(state, n, out);
  OPENSSL_cleanse(state, sizeof state);
  OPENSSL_cleanse(moved, sizeof moved);
}

}  // namespace kiosdeck::encryption
