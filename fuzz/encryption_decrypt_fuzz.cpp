// Feeds arbitrary texts to the credential decipher: it must fail with CipherError or return a text,
// nothing else.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "encryption/cipher.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kiosdeck::encryption;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    (void)decrypt(text);
  } catch (const CipherError&) {
  }
  (void)base64_decode(text);
  (void)utf8_to_latin1(text);
  return 0;
}
