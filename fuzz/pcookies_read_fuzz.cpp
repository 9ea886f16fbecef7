// Feeds raw deciphered payloads to the object-stream reader. Beyond not crashing, whatever it accepts
// must survive a write and a second read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pcookies/cookie_json.h"
#include "pcookies/object_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kiosdeck::pcookies;
  CookieList first;
  try {
    first = decode_object_stream(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const CookieFileError&) {
    return 0;
  }
  const CookieList second = decode_object_stream(encode_object_stream(first));
  // dump() writes NaN as null on both sides, where operator== would call NaN unequal to itself.
  if (cookies_to_json(first).dump() != cookies_to_json(second).dump()) std::abort();
  return 0;
}
