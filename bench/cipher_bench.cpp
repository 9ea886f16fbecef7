// Cost of the credential cipher relative to its unavoidable part, one PBKDF2-HMAC-SHA1 derivation
// (1000 iterations, 32 bytes): everything else (random bytes, Rijndael, Base64) should be noise.
#include <array>
#include <cstdio>
#include <string>

#include <openssl/evp.h>

#include "bench_timing.h"
#include "encryption/cipher.h"

int main() {
  using kiosdeck::bench::interleaved_medians_ns;
  namespace enc = kiosdeck::encryption;
  // Each of the three operations is timed this many times, in turns with the other two, and a
  // median is kept for each, so a change in machine load weighs on all three alike.
  constexpr int kRuns = 400;
  const std::string password = "Pa55word-of-20-chars";  // 20 characters
  const std::string passphrase = enc::credential_passphrase();
  // Only the first three bytes are set and the rest are zero; only the 32-byte length matters for
  // the timing, not the contents.
  const std::array<unsigned char, 32> salt{1, 2, 3};
  std::array<unsigned char, 32> key{};

  // Sealed once before timing, so decrypt has valid input even if it runs before any timed
  // encrypt.
  std::string sealed = enc::encrypt(password);
  std::string opened;
  const auto [pbkdf2, encrypt, decrypt] = interleaved_medians_ns<3>(
      kRuns, {[&] {
                PKCS5_PBKDF2_HMAC_SHA1(passphrase.data(), static_cast<int>(passphrase.size()), salt.data(), 32, 1000,
                                       32, key.data());
              },
              [&] { sealed = enc::encrypt(password); }, [&] { opened = enc::decrypt(sealed); }});
  // `opened` holds the last decrypt of the last sealed text; a wrong round trip would make both
  // ratios meaningless, so the program exits with 1 instead.
  if (opened != password) {
    std::fprintf(stderr, "round trip failed\n");
    return 1;
  }
  std::printf("pbkdf2_hmac_sha1 1000x32: %.1f us (baseline)\n", pbkdf2 / 1000);
  std::printf("encrypt 20 chars: %.1f us, ratio %.3f (target <= 1.05)\n", encrypt / 1000, encrypt / pbkdf2);
  std::printf("decrypt 20 chars: %.1f us, ratio %.3f (target <= 1.05)\n", decrypt / 1000, decrypt / pbkdf2);
  return 0;
}
