#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "pcookies/object_stream.h"
#include "pcookies/opcodes.h"
#include "pcookies/utf8.h"

namespace kiosdeck::pcookies {
namespace {

// Writes values the way the format's reference writer does: every text, list and map memoized in order
// of appearance, never a memo get, containers filled in batches, integers in their shortest form.
class StreamWriter {
 public:
  explicit StreamWriter(std::size_t expected_bytes) {
    out_.resize(expected_bytes);
    at_ = out_.data();
    end_ = at_ + out_.size();
  }
  std::string take() {
    out_.resize(static_cast<std::size_t>(at_ - out_.data()));
    return std::move(out_);
  }

  void begin() {
    byte(op::kProtocol);
    byte(op::kVersion);
  }
  void end() { byte(op::kStop); }

  void list(const CookieList& records) {
    byte(op::kNewList);
    memo_put();
    batched(records.size(), op::kAppend, op::kAppends, [&](std::size_t i) { record(records[i]); });
  }

 private:
  // The stream is written through a cursor into out_, which is grown ahead of each write: a session
  // is hundreds of small writes, and appending each to a string costs more than the bytes do.
  void room(std::size_t bytes) {
    if (static_cast<std::size_t>(end_ - at_) < bytes) [[unlikely]] grow(bytes);
  }
  [[gnu::noinline]] void grow(std::size_t bytes) {
    const auto used = static_cast<std::size_t>(at_ - out_.data());
    out_.resize(std::max(out_.size() * 2, used + bytes));
    at_ = out_.data() + used;
    end_ = out_.data() + out_.size();
  }

  void byte(std::uint8_t b) {
    room(1);
    *at_++ = static_cast<char>(b);
  }

  // An operation byte followed by `bytes` bytes of v, little-endian. All eight bytes of v are stored
  // (room allows for them) and the cursor moves past the ones that count: one store instead of a
  // loop through the cursor, which the compiler must reload after each byte written.
  void op_le(std::uint8_t code, std::uint64_t v, int bytes) {
    room(9);
    char* p = at_;
    p[0] = static_cast<char>(code);
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(p + 1, &v, 8);
    } else {
      for (int i = 0; i < 8; ++i) p[1 + i] = static_cast<char>(v >> (8 * i));
    }
    at_ = p + 1 + bytes;
  }

  void memo_put() {
    const std::uint64_t index = next_memo_++;
    if (index < 256) {
      op_le(op::kMemoPut, index, 1);
    } else if (index <= std::numeric_limits<std::uint32_t>::max()) {
      op_le(op::kMemoPutLong, index, 4);
    } else {
      throw CookieFileWriteError("Too many values for one cookie file");
    }
  }

  // count items written by item(i); one item ends with single_op, batches of two or more sit between
  // MARK and batch_op, and a lone final item after full batches again ends with single_op.
  template <typename ItemFn>
  void batched(std::size_t count, std::uint8_t single_op, std::uint8_t batch_op, ItemFn&& item) {
    if (count == 1) {
      item(0);
      byte(single_op);
      return;
    }
    for (std::size_t start = 0; start < count; start += op::kBatchSize) {
      const std::size_t size = std::min(op::kBatchSize, count - start);
      if (size == 1) {
        item(start);
        byte(single_op);
        continue;
      }
      byte(op::kMark);
      for (std::size_t i = start; i < start + size; ++i) item(i);
      byte(batch_op);
    }
  }

  void text(std::string_view s) {
    if (!is_valid_utf8(s)) throw CookieFileWriteError("A cookie text is not valid UTF-8");
    if (s.size() > std::numeric_limits<std::uint32_t>::max()) throw CookieFileWriteError("A cookie text is too long");
    op_le(op::kText, s.size(), 4);
    room(s.size());
    if (!s.empty()) std::memcpy(at_, s.data(), s.size());
    at_ += s.size();
    memo_put();
  }

  void integer(std::int64_t v) {
    if (v >= 0 && v <= 0xFF) {
      op_le(op::kIntU8, static_cast<std::uint64_t>(v), 1);
    } else if (v >= 0 && v <= 0xFFFF) {
      op_le(op::kIntU16, static_cast<std::uint64_t>(v), 2);
    } else if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max()) {
      op_le(op::kIntS32, static_cast<std::uint64_t>(v), 4);
    } else {
      int bytes = 5;  // outside the 32-bit range at least five bytes are needed
      while (bytes < 8) {
        const std::int64_t limit = std::int64_t{1} << (8 * bytes - 1);
        if (v >= -limit && v < limit) break;
        ++bytes;
      }
      byte(op::kIntVar);
      op_le(static_cast<std::uint8_t>(bytes), static_cast<std::uint64_t>(v), bytes);
    }
  }

  void real(double v) {
    // Big-endian, unlike the integers.
    const auto bits = std::bit_cast<std::uint64_t>(v);
    std::uint64_t swapped = 0;
    for (int i = 0; i < 8; ++i) swapped |= ((bits >> (8 * i)) & 0xFF) << (8 * (7 - i));
    op_le(op::kReal, swapped, 8);
  }

  void value(const CookieValue& v, std::size_t depth) {
    using Kind = CookieValue::Kind;
    switch (v.kind()) {
      case Kind::kNull: byte(op::kNull); return;
      case Kind::kBool: byte(v.as_bool() ? op::kTrue : op::kFalse); return;
      case Kind::kInteger: integer(v.as_integer()); return;
      case Kind::kUnsigned:
        throw CookieFileWriteError(fmt::format("Integer {} is too large for a cookie file", v.as_unsigned()));
      case Kind::kReal: real(v.as_real()); return;
      case Kind::kText: text(v.as_text()); return;
      case Kind::kList: list_value(v, depth); return;
      case Kind::kMap: map_value(v, depth); return;
    }
    throw CookieFileWriteError("A cookie value of this kind cannot be stored");
  }

  void nesting(std::size_t depth) {
    if (depth > kMaxNesting) throw CookieFileWriteError("Cookie values are nested too deeply");
  }

  // A record is the list's item at depth 2; its fields go out in the record's order.
  void record(const SessionCookie& r) {
    byte(op::kNewMap);
    memo_put();
    const std::size_t count = r.size();
    if (count == 0) return;
    std::size_t i = 0;
    auto field = [&](std::string_view key, const CookieValue& v) {
      // Entries in batches of a thousand, a lone last one closed by SET_ITEM (see batched()).
      const std::size_t in_batch = i % op::kBatchSize;
      const std::size_t batch = std::min(op::kBatchSize, count - (i - in_batch));
      if (in_batch == 0 && batch > 1) byte(op::kMark);
      text(key);
      value(v, 3);
      ++i;
      if (in_batch + 1 == batch) byte(batch > 1 ? op::kSetItems : op::kSetItem);
    };
    r.for_each_field(field);
  }

  void list_value(const CookieValue& v, std::size_t depth) {
    nesting(depth);
    byte(op::kNewList);
    memo_put();
    const auto& items = v.items();
    batched(items.size(), op::kAppend, op::kAppends, [&](std::size_t i) { value(items[i].value, depth + 1); });
  }

  void map_value(const CookieValue& v, std::size_t depth) {
    nesting(depth);
    byte(op::kNewMap);
    memo_put();
    const auto& entries = v.items();
    batched(entries.size(), op::kSetItem, op::kSetItems, [&](std::size_t i) {
      text(entries[i].key);
      value(entries[i].value, depth + 1);
    });
  }

  std::string out_;
  char* at_ = nullptr;  // next byte to write in out_
  char* end_ = nullptr;
  std::uint64_t next_memo_ = 0;
};

}  // namespace

std::string encode_object_stream(const CookieList& cookies) {
  // Room for a browser's usual cookie of eight fields and a long value, so the buffer seldom moves.
  StreamWriter writer(cookies.size() * 512 + 16);
  writer.begin();
  writer.list(cookies);
  writer.end();
  return writer.take();
}

}  // namespace kiosdeck::pcookies
