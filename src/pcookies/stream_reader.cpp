#include <algorithm>
#include <bit>
#include <cstdint>
#include <deque>
#include <memory>
#include <type_traits>
#include <unordered_map>

#include <fmt/format.h>

#include "pcookies/object_stream.h"
#include "pcookies/canonical_reader.h"
#include "pcookies/opcodes.h"
#include "pcookies/stream_costs.h"
#include "pcookies/utf8.h"

namespace kiosdeck::pcookies {
namespace {

using Value = CookieValue;
using Kind = CookieValue::Kind;

using namespace cost;

// A stack machine over the stream. Marks split the stack: operations only see the values above the
// last mark. Nothing the stream says is trusted: every length is checked against the bytes that are
// left, every index against what was memoized, nesting and copying are bounded.
class StreamReader {
 public:
  explicit StreamReader(std::string_view payload)
      : data_(payload), budget_(budget_for(payload.size())) {
    stack_.reserve(256);
  }

  Value run() {
    if (opcode() != op::kProtocol) fail("stream does not start with the protocol operation");
    if (u8() != op::kVersion) fail("unsupported protocol version");
    for (;;) {
      const std::size_t at = pos_;
      const std::uint8_t code = opcode();
      switch (code) {
        case op::kProtocol:
          if (u8() != op::kVersion) fail("unsupported protocol version");
          break;
        case op::kNewList: push(Value::list(), 1); break;
        case op::kNewMap: push(Value::map(), 1); break;
        case op::kMark: open_mark(); break;
        case op::kMemoPut: memo_put(u8()); break;
        case op::kMemoPutLong: memo_put(le_u32()); break;
        case op::kMemoGet: memo_get(u8()); break;
        case op::kMemoGetLong: memo_get(le_u32()); break;
        case op::kText: text(); break;
        case op::kIntU8: push(Value::integer(u8()), 0); break;
        case op::kIntU16: push(Value::integer(static_cast<std::int64_t>(le(2))), 0); break;
        case op::kIntS32:
          push(Value::integer(static_cast<std::int32_t>(static_cast<std::uint32_t>(le(4)))), 0);
          break;
        case op::kIntVar: int_var(); break;
        case op::kReal: real(); break;
        case op::kTrue: push(Value::boolean(true), 0); break;
        case op::kFalse: push(Value::boolean(false), 0); break;
        case op::kNull: push(Value(), 0); break;
        case op::kSetItem: set_item(); break;
        case op::kSetItems: set_items(); break;
        case op::kAppend: append(); break;
        case op::kAppends: appends(); break;
        case op::kStop: {  // bytes after STOP are ignored
          Slot result = pop();
          return materialize(result);
        }
        default: fail(fmt::format("unknown operation 0x{:02X} at byte {}", code, at));
      }
    }
  }

 private:
  struct Slot {
    Value value;
    std::size_t height = 0;  // 0 for a scalar, 1 + the deepest child for a container
    // A text stays a view of its bytes in the stream until it lands in a container, so keys and
    // memoized texts cost no allocation of their own.
    std::string_view text;
    bool is_text = false;
    std::unique_ptr<std::unordered_map<std::string, std::size_t>> key_index;  // large maps only
  };
  // A memo entry refers to a text's bytes in the stream instead of copying them, so a memo put costs
  // only its entry; a memo get is a view of the same bytes until the text lands in a container.
  struct MemoEntry {
    enum class Kind : std::uint8_t { kNone, kContainer, kText, kNull, kBool, kInt, kReal };
    Kind kind = Kind::kNone;
    std::string_view text;
    union {
      bool boolean;
      std::int64_t integer;
      double real;
    } number{};
  };

  [[noreturn]] static void fail(const std::string& why) {
    throw CookieFileReadError("Cookie file is damaged: " + why);
  }

  // Counts what a value will cost and refuses the stream once the estimate passes its budget.
  void charge(std::size_t bytes) {
    spent_ += bytes;
    if (spent_ > budget_) fail("the stream would take too much memory to read");
  }

  Slot& new_slot() {
    if (stack_.size() >= kMaxStackItems) fail("too many values on the stack");
    return stack_.emplace_back();
  }

  std::uint8_t opcode() {
    if (pos_ >= data_.size()) throw CookieFileNotValidFormat();
    return static_cast<std::uint8_t>(data_[pos_++]);
  }

  std::string_view take(std::size_t count) {
    if (data_.size() - pos_ < count) fail("stream ends inside an operand");
    const std::string_view bytes = data_.substr(pos_, count);
    pos_ += count;
    return bytes;
  }

  std::uint8_t u8() { return static_cast<std::uint8_t>(take(1)[0]); }

  std::uint64_t le(std::size_t count) {
    const std::string_view bytes = take(count);
    std::uint64_t v = 0;
    for (std::size_t i = count; i-- > 0;) v = (v << 8) | static_cast<std::uint8_t>(bytes[i]);
    return v;
  }

  std::uint32_t le_u32() { return static_cast<std::uint32_t>(le(4)); }

  std::size_t base() const { return marks_.empty() ? 0 : marks_.back().height; }

  // Marks at one stack height share one entry, so the marks cost no more memory than the stack does.
  void open_mark() {
    if (!marks_.empty() && marks_.back().height == stack_.size()) {
      ++marks_.back().count;
      return;
    }
    marks_.push_back({stack_.size(), 1});
  }

  std::size_t close_mark() {
    const std::size_t height = marks_.back().height;
    if (--marks_.back().count == 0) marks_.pop_back();
    return height;
  }
  std::size_t visible() const { return stack_.size() - base(); }

  // Values on the stack are charged when they land in a container (stream_costs.h); a new list or map
  // has allocated its vector already.
  void push(Value value, std::size_t height) {
    if (value.is_container()) charge(kContainerCost);
    Slot& slot = new_slot();
    slot.value = std::move(value);
    slot.height = height;
  }
  void push_text(std::string_view text) {
    Slot& slot = new_slot();
    slot.text = text;
    slot.is_text = true;
  }

  // What a value adds to the result beyond its slot in the container: a text's string and buffer
  // (lists and maps were charged when made, their items as they landed).
  static std::size_t landing_cost(const Slot& slot) { return slot.is_text ? text_value(slot.text.size()) : 0; }

  static Value materialize(Slot& slot) {
    if (slot.is_text) return Value::text(slot.text);
    return std::move(slot.value);
  }

  Slot pop() {
    if (visible() == 0) fail("pop from an empty stack or past a mark");
    Slot top = std::move(stack_.back());
    stack_.pop_back();
    return top;
  }

  Slot& top() {
    if (visible() == 0) fail("no value on the stack above the mark");
    return stack_.back();
  }

  MemoEntry* memo_slot(std::uint32_t index, bool create) {
    // Writers give out indexes densely from 0, which the vector serves; scattered ones go to the map.
    if (index < memo_dense_.size()) return &memo_dense_[index];
    if (create && index == memo_dense_.size()) {
      charge(kMemoEntryCost);
      return &memo_dense_.emplace_back();
    }
    if (create) {
      const auto [it, inserted] = memo_sparse_.try_emplace(index);
      if (inserted) charge(kSparseMemoEntryCost);
      return &it->second;
    }
    const auto found = memo_sparse_.find(index);
    return found == memo_sparse_.end() ? nullptr : &found->second;
  }

  void memo_put(std::uint32_t index) {
    // Writers number memo entries from 0 upward, one per value, so an index beyond the stream's
    // length cannot come from a real writer.
    if (index > data_.size()) fail("memo index out of range");
    const Slot& slot = top();
    const Value& value = slot.value;
    MemoEntry entry;
    if (slot.is_text) {
      entry.kind = MemoEntry::Kind::kText;
      entry.text = slot.text;
      *memo_slot(index, true) = entry;
      return;
    }
    switch (value.kind()) {
      case Kind::kList:
      case Kind::kMap: entry.kind = MemoEntry::Kind::kContainer; break;
      case Kind::kBool:
        entry.kind = MemoEntry::Kind::kBool;
        entry.number.boolean = value.as_bool();
        break;
      case Kind::kInteger:
        entry.kind = MemoEntry::Kind::kInt;
        entry.number.integer = value.as_integer();
        break;
      case Kind::kReal:
        entry.kind = MemoEntry::Kind::kReal;
        entry.number.real = value.as_real();
        break;
      default: entry.kind = MemoEntry::Kind::kNull; break;
    }
    *memo_slot(index, true) = entry;
  }

  void memo_get(std::uint32_t index) {
    const MemoEntry* entry = memo_slot(index, false);
    if (entry == nullptr || entry->kind == MemoEntry::Kind::kNone) {
      fail(fmt::format("memo get of index {} that was never put", index));
    }
    switch (entry->kind) {
      case MemoEntry::Kind::kContainer: fail("memo get of a list or map");
      case MemoEntry::Kind::kText: push_text(entry->text); return;
      case MemoEntry::Kind::kBool: push(Value::boolean(entry->number.boolean), 0); return;
      case MemoEntry::Kind::kInt: push(Value::integer(entry->number.integer), 0); return;
      case MemoEntry::Kind::kReal: push(Value::real(entry->number.real), 0); return;
      default: push(Value(), 0); return;
    }
  }

  void text() {
    const std::uint32_t length = le_u32();
    const std::string_view bytes = take(length);  // checks the length against the bytes left
    if (!is_valid_utf8(bytes)) fail("text is not UTF-8");
    push_text(bytes);
  }

  void int_var() {
    const std::uint8_t count = u8();
    if (count > 8) fail("integer longer than 8 bytes");
    if (count == 0) {
      push(Value::integer(0), 0);
      return;
    }
    std::uint64_t bits = le(count);
    if (count < 8 && (bits >> (8 * count - 1)) != 0) bits |= ~std::uint64_t{0} << (8 * count);  // sign
    push(Value::integer(static_cast<std::int64_t>(bits)), 0);
  }

  void real() {
    const std::string_view bytes = take(8);
    std::uint64_t bits = 0;
    for (const char b : bytes) bits = (bits << 8) | static_cast<std::uint8_t>(b);
    push(Value::real(std::bit_cast<double>(bits)), 0);
  }

  void grow(Slot& container, std::size_t child_height) {
    container.height = std::max(container.height, child_height + 1);
    if (container.height > kMaxNesting) fail("values nested too deeply");
  }

  void set_key(Slot& map, const Slot& key, Slot& value, std::size_t entry_cost) {
    if (!key.is_text) fail("map key is not a text");
    grow(map, value.height);
    auto& entries = map.value.items();
    const std::string_view name = key.text;
    charge(entry_cost + map_key(name.size()) + landing_cost(value));
    if (!map.key_index && entries.size() >= kIndexedMapSize) {
      map.key_index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
      for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& indexed = entries[i].key;
        charge(kIndexEntryCost + map_key(indexed.size()));
        map.key_index->emplace(indexed, i);
      }
    }
    if (map.key_index) charge(kIndexEntryCost + map_key(name.size()));
    // A repeated key keeps its first position and takes the last value, as a map assignment does.
    if (map.key_index) {
      const auto [it, inserted] = map.key_index->try_emplace(std::string(name), entries.size());
      if (!inserted) {
        entries[it->second].value = materialize(value);
        return;
      }
    } else {
      for (auto& entry : entries) {
        if (entry.key == name) {
          entry.value = materialize(value);
          return;
        }
      }
    }
    entries.push_back({std::string(name), materialize(value)});
  }

  Slot& target_below(std::size_t count, bool want_map) {
    if (visible() < count + 1) fail("pop from an empty stack or past a mark");
    Slot& target = stack_[stack_.size() - count - 1];
    if (target.value.kind() != (want_map ? Kind::kMap : Kind::kList)) {
      fail(want_map ? "items set on a value that is not a map" : "items appended to a value that is not a list");
    }
    return target;
  }

  void set_item() {
    Slot& map = target_below(2, true);
    Slot value = pop();
    Slot key = pop();
    set_key(map, key, value, kSingleMapEntryCost);
  }

  void append() {
    Slot& list = target_below(1, false);
    Slot value = pop();
    grow(list, value.height);
    charge(kListItemCost + landing_cost(value));
    list.value.items().push_back({std::string(), materialize(value)});
  }

  // Takes the values above the last mark and the mark itself; the container must be the value right
  // below the mark, within the marked segment that encloses it.
  std::size_t open_batch(bool want_map) {
    if (marks_.empty()) fail("batch operation without a mark");
    const std::size_t mark = close_mark();
    if (mark == 0 || mark - 1 < base()) fail("pop from an empty stack or past a mark");
    Slot& target = stack_[mark - 1];
    if (target.value.kind() != (want_map ? Kind::kMap : Kind::kList)) {
      fail(want_map ? "items set on a value that is not a map" : "items appended to a value that is not a list");
    }
    return mark;
  }

  void set_items() {
    const std::size_t mark = open_batch(true);
    if ((stack_.size() - mark) % 2 != 0) fail("odd number of items for a map");
    Slot& map = stack_[mark - 1];
    auto& entries = map.value.items();
    entries.reserve(entries.size() + (stack_.size() - mark) / 2);
    for (std::size_t i = mark; i < stack_.size(); i += 2) set_key(map, stack_[i], stack_[i + 1], kMapEntryCost);
    stack_.resize(mark);
  }

  void appends() {
    const std::size_t mark = open_batch(false);
    Slot& list = stack_[mark - 1];
    auto& items = list.value.items();
    // Grown geometrically: a list filled by many batches moves its items a few times, not once a batch.
    const std::size_t wanted = items.size() + (stack_.size() - mark);
    if (wanted > items.capacity()) items.reserve(std::max(wanted, 2 * items.capacity()));
    for (std::size_t i = mark; i < stack_.size(); ++i) {
      grow(list, stack_[i].height);
      charge(kListItemCost + landing_cost(stack_[i]));
      items.push_back({std::string(), materialize(stack_[i])});
    }
    stack_.resize(mark);
  }

  std::string_view data_;
  std::size_t pos_ = 0;
  std::vector<Slot> stack_;
  struct OpenMarks {
    std::size_t height;  // stack height when they were made
    std::size_t count;   // marks made at that height and still open
  };
  std::vector<OpenMarks> marks_;  // in the order made
  std::deque<MemoEntry> memo_dense_;  // indexes 0 .. size - 1; a deque never moves what it holds
  std::unordered_map<std::uint32_t, MemoEntry> memo_sparse_;
  std::size_t budget_;     // estimated bytes the values read may cost
  std::size_t spent_ = 0;  // estimated bytes of the values read so far
};

}  // namespace

CookieList decode_object_stream(std::string_view payload) {
  if (auto cookies = read_canonical_stream(payload)) return std::move(*cookies);
  return decode_object_stream_generally(payload);
}

CookieList decode_object_stream_generally(std::string_view payload) {
  Value result = StreamReader(payload).run();
  CookieList cookies;
  if (result.is_null()) return cookies;
  if (result.kind() != Kind::kList) throw CookieFileReadError("Cookie file is damaged: the stream does not hold a list");
  auto& items = result.items();
  for (const auto& item : items) {
    if (item.value.kind() != Kind::kMap) throw CookieFileReadError("Cookie file is damaged: a list item is not a map");
  }
  cookies.reserve(items.size());
  for (auto& item : items) cookies.push_back(SessionCookie::from_distinct_fields(std::move(item.value.items())));
  return cookies;
}

}  // namespace kiosdeck::pcookies
