// The fast reader of session streams against the general one. The input builds a cookie list, the
// writer encodes it, then the rest of the input flips bytes of the encoded stream, so most streams are
// in or near the writer's shape, where the fast reader answers. Whatever the fast reader returns, the
// general reader must return too, value for value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pcookies/canonical_reader.h"
#include "pcookies/object_stream.h"

namespace {

using namespace kiosdeck::pcookies;

// Takes the input piece by piece; empty once it has run out.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t byte() { return empty() ? 0 : data_[at_++]; }
  std::string text() {
    std::string out;
    for (std::size_t n = byte() % 24; n > 0 && !empty(); --n) out.push_back(static_cast<char>(byte() & 0x7f));
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

CookieRecord value_of(Input& in) {
  switch (in.byte() % 6) {
    case 0: return in.text();
    case 1: return static_cast<std::int64_t>(in.byte()) - 100;
    case 2: return (in.byte() & 1) != 0;
    case 3: return nullptr;
    case 4: return static_cast<double>(in.byte()) / 8;
    default: return std::int64_t{1} << (in.byte() % 63);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  CookieList cookies;
  for (int records = in.byte() % 6; records > 0; --records) {
    CookieRecord record = CookieRecord::object();
    for (int fields = in.byte() % 10; fields > 0; --fields) record[in.text()] = value_of(in);
    cookies.push_back(std::move(record));
  }
  std::string stream;
  try {
    stream = encode_object_stream(cookies);
  } catch (const CookieFileError&) {
    return 0;
  }
  while (!in.empty() && !stream.empty()) {
    const std::size_t at = (static_cast<std::size_t>(in.byte()) << 8 | in.byte()) % stream.size();
    stream[at] = static_cast<char>(stream[at] ^ in.byte());
  }

  const auto fast = read_canonical_stream(stream);
  if (!fast) return 0;
  CookieList general;
  try {
    general = decode_object_stream_generally(stream);
  } catch (const CookieFileError&) {
    std::abort();  // the fast reader took a stream the general reader refuses
  }
  // dump() writes NaN as null on both sides, where operator== would call NaN unequal to itself.
  if (nlohmann::ordered_json(*fast).dump() != nlohmann::ordered_json(general).dump()) std::abort();
  return 0;
}
