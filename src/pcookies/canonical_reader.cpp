#include "pcookies/canonical_reader.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "pcookies/opcodes.h"
#include "pcookies/stream_costs.h"
#include "pcookies/utf8.h"

namespace kiosdeck::pcookies {
namespace {

// A record's value while its map is read, still pointing into the stream.
struct Scalar {
  enum class Kind : std::uint8_t { kText, kInteger, kReal, kTrue, kFalse, kNull };
  Kind kind = Kind::kNull;
  std::string_view text;
  std::int64_t integer = 0;
  double real = 0;

  CookieValue to_value() const {
    switch (kind) {
      case Kind::kText: return CookieValue::text(text);
      case Kind::kInteger: return CookieValue::integer(integer);
      case Kind::kReal: return CookieValue::real(real);
      case Kind::kTrue: return CookieValue::boolean(true);
      case Kind::kFalse: return CookieValue::boolean(false);
      case Kind::kNull: break;
    }
    return CookieValue();
  }
};

// Each step returns false where the stream leaves the shape above or where the general reader would
// fail; the caller then hands the stream to that reader. The costs charged and the stack height
// counted are the general reader's, value for value, so the two agree on every limit (the costs only
// add up, so the order in which they are charged does not matter).
class CanonicalReader {
 public:
  explicit CanonicalReader(std::string_view payload)
      : data_(payload), budget_(cost::budget_for(payload.size())) {}

  bool run(CookieList& cookies) {
    // A stored cookie takes well over a hundred bytes of stream; room for that many saves the list
    // moving as it grows.
    cookies.reserve(data_.size() / 128);
    // Every text takes at least seven bytes with its memo put: room for that many saves the memo moving.
    memo_.reserve(data_.size() / 8);
    // Memo entries keep 32-bit offsets into the stream.
    if (data_.size() >= kContainerEntry) return false;
    if (!next(op::kProtocol) || !next(op::kVersion) || !next(op::kNewList)) return false;
    if (!push() || !charge(cost::kContainerCost) || !memo_put(kContainerEntry, 0)) return false;
    for (;;) {
      std::uint8_t code = 0;
      if (!byte(code)) return false;
      if (code == op::kStop) return height_ == 1;
      if (code == op::kNewMap) {  // a single record, then APPEND
        if (!record(cookies) || !next(op::kAppend)) return false;
        height_ -= 1;
      } else if (code == op::kMark) {  // a batch of records, then APPENDS
        std::size_t batch = 0;
        for (;;) {
          if (!byte(code)) return false;
          if (code == op::kAppends) break;
          if (code != op::kNewMap || !record(cookies)) return false;
          ++batch;
        }
        height_ -= batch;
      } else {
        return false;
      }
    }
  }

 private:
  bool byte(std::uint8_t& code) {
    if (pos_ >= data_.size()) return false;
    code = static_cast<std::uint8_t>(data_[pos_++]);
    return true;
  }

  bool next(std::uint8_t expected) {
    std::uint8_t code = 0;
    return byte(code) && code == expected;
  }

  bool take(std::size_t count, std::string_view& bytes) {
    if (data_.size() - pos_ < count) return false;
    bytes = data_.substr(pos_, count);
    pos_ += count;
    return true;
  }

  bool le(std::size_t count, std::uint64_t& v) {
    if (count == 4) return le_u32(v);
    std::string_view bytes;
    if (!take(count, bytes)) return false;
    v = 0;
    for (std::size_t i = count; i-- > 0;) v = (v << 8) | static_cast<std::uint8_t>(bytes[i]);
    return true;
  }

  // A text's length or a long memo index: four bytes, little-endian.
  bool le_u32(std::uint64_t& v) {
    if (data_.size() - pos_ < 4) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
    v = std::uint64_t{p[0]} | std::uint64_t{p[1]} << 8 | std::uint64_t{p[2]} << 16 | std::uint64_t{p[3]} << 24;
    pos_ += 4;
    return true;
  }

  bool charge(std::size_t bytes) {
    spent_ += bytes;
    return spent_ <= budget_;
  }

  // A value put on the general reader's stack; it is charged when it lands in its container.
  bool push() {
    if (height_ >= kMaxStackItems) return false;
    ++height_;
    return true;
  }

  // The memo put that follows every text, list and map. A text's entry is where its bytes lie in the
  // stream, for the memo gets that picklers write for repeated texts; a list or map is only marked,
  // since fetching one again is left to the general reader.
  bool memo_put(std::uint32_t offset, std::uint32_t length) {
    std::uint64_t index = 0;
    if (data_.size() - pos_ >= 2 && static_cast<std::uint8_t>(data_[pos_]) == op::kMemoPut) {
      index = static_cast<std::uint8_t>(data_[pos_ + 1]);
      pos_ += 2;
    } else if (!next(op::kMemoPutLong) || !le_u32(index)) {
      return false;
    }
    if (index != memo_.size()) return false;
    memo_.push_back({offset, length});
    return charge(cost::kMemoEntryCost);
  }

  // A text operand after its operation byte, memo put included. A key's bytes are checked by its
  // caller, only when it is not one of the system's keys (which are ASCII).
  bool text(std::string_view& bytes, bool check) {
    std::uint64_t length = 0;
    if (!le_u32(length)) return false;
    const auto offset = static_cast<std::uint32_t>(pos_);
    if (!take(length, bytes) || (check && !is_valid_utf8(bytes))) return false;
    return push() && memo_put(offset, static_cast<std::uint32_t>(length));
  }

  // A memo get's operand after its operation byte: a text memoized before, read again from the stream.
  bool memo_text(bool long_index, std::string_view& bytes) {
    std::uint64_t index = 0;
    if (!le(long_index ? 4 : 1, index) || index >= memo_.size() || memo_[index].offset == kContainerEntry) return false;
    bytes = data_.substr(memo_[index].offset, memo_[index].length);
    return push();
  }

  // A text, written out or fetched from the memo.
  bool any_text(std::uint8_t code, std::string_view& bytes, bool check = true) {
    if (code == op::kText) return text(bytes, check);
    if (code == op::kMemoGet || code == op::kMemoGetLong) return memo_text(code == op::kMemoGetLong, bytes);
    return false;
  }

  bool key(std::string_view& bytes) {
    std::uint8_t code = 0;
    return byte(code) && any_text(code, bytes, false);
  }

  bool value(Scalar& v) {
    std::uint8_t code = 0;
    std::uint64_t bits = 0;
    if (!byte(code)) return false;
    switch (code) {
      case op::kText:
      case op::kMemoGet:
      case op::kMemoGetLong: v.kind = Scalar::Kind::kText; return any_text(code, v.text);
      case op::kIntU8:
      case op::kIntU16:
        if (!le(code == op::kIntU8 ? 1 : 2, bits)) return false;
        v.kind = Scalar::Kind::kInteger;
        v.integer = static_cast<std::int64_t>(bits);
        break;
      case op::kIntS32:
        if (!le(4, bits)) return false;
        v.kind = Scalar::Kind::kInteger;
        v.integer = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
        break;
      case op::kIntVar: {
        std::uint8_t count = 0;
        if (!byte(count) || count > 8 || (count > 0 && !le(count, bits))) return false;
        if (count > 0 && count < 8 && (bits >> (8 * count - 1)) != 0) bits |= ~std::uint64_t{0} << (8 * count);
        v.kind = Scalar::Kind::kInteger;
        v.integer = static_cast<std::int64_t>(bits);
        break;
      }
      case op::kReal: {
        std::string_view bytes;
        if (!take(8, bytes)) return false;
        for (const char b : bytes) bits = (bits << 8) | static_cast<std::uint8_t>(b);
        v.kind = Scalar::Kind::kReal;
        v.real = std::bit_cast<double>(bits);
        break;
      }
      case op::kTrue: v.kind = Scalar::Kind::kTrue; break;
      case op::kFalse: v.kind = Scalar::Kind::kFalse; break;
      case op::kNull: v.kind = Scalar::Kind::kNull; break;
      default: return false;
    }
    return push();
  }

  // One key and its value set on the record. A repeated key keeps its first place and takes the last
  // value, as the general reader's map assignment does (SessionCookie::set). The pair is read straight into its slot;
  // `entry_cost` is what the general reader charges for it, batched or set alone.
  bool pair(SessionCookie& cookie, std::size_t entry_cost) {
    // The general reader indexes a map's keys once it holds this many and charges for the index:
    // leave such maps to it (no cookie has that many fields).
    if (cookie.size() >= cost::kIndexedMapSize) return false;
    std::string_view name;
    if (!key(name)) return false;
    const std::optional<CookieKey> known = cookie_key_of(name);
    if (!known && !is_valid_utf8(name)) return false;
    Scalar v;
    if (!value(v)) return false;
    const bool text = v.kind == Scalar::Kind::kText;
    if (!charge(entry_cost + cost::map_key(name.size()) + (text ? cost::text_value(v.text.size()) : 0))) return false;
    if (known)
      cookie.set(*known, v.to_value());
    else
      cookie.set(name, v.to_value());
    return true;
  }

  // A map after its NEW_MAP byte, its items set one at a time or in batches; appended to `cookies`
  // when it is whole.
  // A record that turns out unreadable here is left half made: the whole list is thrown away then.
  bool record(CookieList& cookies) {
    if (!push() || !charge(cost::kContainerCost + cost::kListItemCost) || !memo_put(kContainerEntry, 0)) return false;
    SessionCookie& cookie = cookies.emplace_back();
    for (;;) {
      const std::size_t at = pos_;
      std::uint8_t code = 0;
      if (!byte(code)) return false;
      if (code == op::kMark) {
        // Keys and values wait on the general reader's stack until SET_ITEMS; here they are set at
        // once, which gives the same map as long as they all arrive.
        const std::size_t base = height_;
        for (;;) {
          if (pos_ >= data_.size()) return false;
          if (static_cast<std::uint8_t>(data_[pos_]) == op::kSetItems) {
            ++pos_;
            break;
          }
          if (!pair(cookie, cost::kMapEntryCost)) return false;
        }
        height_ = base;
      } else if (code == op::kText || code == op::kMemoGet || code == op::kMemoGetLong) {
        pos_ = at;
        if (!pair(cookie, cost::kSingleMapEntryCost) || !next(op::kSetItem)) return false;
        height_ -= 2;
      } else {
        pos_ = at;
        break;
      }
    }
    return true;
  }

  std::string_view data_;
  std::size_t pos_ = 0;
  std::size_t budget_;
  std::size_t spent_ = 0;
  std::size_t height_ = 0;              // values the general reader would hold on its stack now
  // What each memo index holds, in the order put: a text's place in the stream, or kContainerEntry.
  struct MemoEntry {
    std::uint32_t offset;
    std::uint32_t length;
  };
  static constexpr std::uint32_t kContainerEntry = std::numeric_limits<std::uint32_t>::max();
  std::vector<MemoEntry> memo_;
};

}  // namespace

std::optional<CookieList> read_canonical_stream(std::string_view payload) {
  CookieList cookies;
  if (!CanonicalReader(payload).run(cookies)) return std::nullopt;
  return cookies;
}

}  // namespace kiosdeck::pcookies
