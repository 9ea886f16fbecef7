// The fast reader of session streams against the general one. The input builds a cookie list, which
// is encoded by this program's writer or as Python's pickler writes it (every repeated text a memo
// get), then the rest of the input flips bytes of the encoded stream, so most streams are in or near
// the shapes where the fast reader answers. Whatever the fast reader returns, the general reader must
// return too, value for value; an unflipped pickled list reads back as the list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <bit>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pcookies/canonical_reader.h"
#include "pcookies/cookie_json.h"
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

CookieValue value_of(Input& in) {
  switch (in.byte() % 6) {
    case 0: return in.text();
    case 1: return static_cast<std::int64_t>(in.byte()) - 100;
    case 2: return (in.byte() & 1) != 0;
    case 3: return nullptr;
    case 4: return static_cast<double>(in.byte()) / 8;
    default: return std::int64_t{1} << (in.byte() % 63);
  }
}

// The stream Python's pickler (protocol 3) writes for the list when equal texts are one object: a
// text met before is fetched from the memo instead of written again.
class PicklerStream {
 public:
  std::string encode(const CookieList& cookies) {
    out_ = "\x80\x03]";
    put();
    batches(cookies.size(), [&](std::size_t i) { map(cookies[i]); }, 'e', 'a');
    return out_ + ".";
  }

 private:
  void le32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out_ += static_cast<char>(v >> (8 * i));
  }
  void index(char short_op, char long_op, std::uint32_t i) {
    if (i < 256) {
      out_ += short_op;
      out_ += static_cast<char>(i);
    } else {
      out_ += long_op;
      le32(i);
    }
  }
  void put() { index('q', 'r', next_++); }

  template <typename Item>
  void batches(std::size_t count, Item item, char many, char one) {
    for (std::size_t at = 0; at < count; at += 1000) {
      const std::size_t n = std::min<std::size_t>(1000, count - at);
      if (n > 1) out_ += '(';
      for (std::size_t i = at; i < at + n; ++i) item(i);
      out_ += n > 1 ? many : one;
    }
  }

  void text(const std::string& s) {
    if (const auto found = memo_.find(s); found != memo_.end()) return index('h', 'j', found->second);
    out_ += 'X';
    le32(static_cast<std::uint32_t>(s.size()));
    out_ += s;
    memo_.emplace(s, next_);
    put();
  }

  void value(const CookieValue& v) {
    using Kind = CookieValue::Kind;
    if (v.is_text()) return text(std::string(v.as_text()));
    if (v.kind() == Kind::kBool) {
      out_ += v.as_bool() ? '\x88' : '\x89';
    } else if (v.kind() == Kind::kReal) {
      out_ += 'G';
      const auto bits = std::bit_cast<std::uint64_t>(v.as_real());
      for (int i = 7; i >= 0; --i) out_ += static_cast<char>(bits >> (8 * i));
    } else if (v.kind() == Kind::kInteger) {
      out_ += "\x8a\x08";
      const auto bits = static_cast<std::uint64_t>(v.as_integer());
      for (int i = 0; i < 8; ++i) out_ += static_cast<char>(bits >> (8 * i));
    } else {
      out_ += 'N';
    }
  }

  void map(const SessionCookie& record) {
    out_ += '}';
    put();
    std::vector<std::pair<std::string, const CookieValue*>> items;
    record.for_each_field([&](std::string_view key, const CookieValue& v) { items.emplace_back(std::string(key), &v); });
    batches(
        items.size(),
        [&](std::size_t i) {
          text(items[i].first);
          value(*items[i].second);
        },
        'u', 's');
  }

  std::string out_;
  std::unordered_map<std::string, std::uint32_t> memo_;
  std::uint32_t next_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const bool pickled = (in.byte() & 1) != 0;
  CookieList cookies;
  for (int records = in.byte() % 6; records > 0; --records) {
    SessionCookie record;
    for (int fields = in.byte() % 10; fields > 0; --fields) record[in.text()] = value_of(in);
    cookies.push_back(std::move(record));
  }
  std::string stream;
  try {
    stream = encode_object_stream(cookies);  // also refuses what no stream can hold (texts not UTF-8)
  } catch (const CookieFileError&) {
    return 0;
  }
  if (pickled) {
    stream = PicklerStream().encode(cookies);
    const auto fast = read_canonical_stream(stream);
    if (!fast || cookies_to_json(*fast).dump() != cookies_to_json(cookies).dump()) std::abort();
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
  if (cookies_to_json(*fast).dump() != cookies_to_json(general).dump()) std::abort();
  return 0;
}
