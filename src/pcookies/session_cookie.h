#pragma once
#include <array>
#include <concepts>
#include <type_traits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiosdeck::pcookies {

struct CookieField;

// One value of a cookie record, of the kinds a session file can hold. Lists and maps only appear in
// records a browser reported with keys of its own; the system's own keys hold scalars.
class alignas(8) CookieValue {
 public:
  enum class Kind : std::uint8_t { kNull, kBool, kInteger, kUnsigned, kReal, kText, kList, kMap };
  // Texts up to this long are kept inside the value and allocate nothing.
  static constexpr std::size_t kInlineTextBytes = 14;

  CookieValue() = default;  // null
  // Plain values convert, so that a field reads `cookie["sameSite"] = "Lax"`.
  CookieValue(std::nullptr_t) {}
  CookieValue(bool b) : kind_(Kind::kBool) { set_word(b); }
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  CookieValue(T i) {
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
      *this = unsigned_integer(i);
    } else {
      kind_ = Kind::kInteger;
      set_word(static_cast<std::int64_t>(i));
    }
  }
  CookieValue(double r) : kind_(Kind::kReal) { set_word(r); }
  CookieValue(const char* s) : CookieValue(std::string_view(s)) {}
  CookieValue(const std::string& s) : CookieValue(std::string_view(s)) {}
  CookieValue(std::string_view s) { set_text(s); }
  static CookieValue boolean(bool b);
  static CookieValue integer(std::int64_t i);
  // Only integers past the signed range stay unsigned; a session file cannot hold them.
  static CookieValue unsigned_integer(std::uint64_t u);
  static CookieValue real(double r);
  static CookieValue text(std::string_view s);
  static CookieValue list();
  static CookieValue list(std::vector<CookieField> items);  // items' keys are empty
  static CookieValue map();
  static CookieValue map(std::vector<CookieField> entries);

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::kNull; }
  bool is_text() const { return kind_ == Kind::kText; }
  bool is_container() const { return kind_ == Kind::kList || kind_ == Kind::kMap; }

  CookieValue(const CookieValue& other) { copy_from(other); }
  CookieValue(CookieValue&& other) noexcept { take(other); }
  CookieValue& operator=(const CookieValue& other) {
    if (this != &other) {
      CookieValue copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  CookieValue& operator=(CookieValue&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  ~CookieValue() { release(); }

  // The value as its kind; meaningless for another kind (a text reads as "", items as none).
  bool as_bool() const { return word<bool>(); }
  std::int64_t as_integer() const { return word<std::int64_t>(); }
  std::uint64_t as_unsigned() const { return word<std::uint64_t>(); }
  double as_real() const { return word<double>(); }
  std::string_view as_text() const {
    if (kind_ != Kind::kText) return {};
    if (text_size_ != kLongText) return {bytes_, text_size_};
    return {word<const char*>(), long_text_size()};
  }
  const std::vector<CookieField>& items() const;
  std::vector<CookieField>& items();  // of a list or map

  // The value as T (std::string, a number or bool); meaningless for another kind.
  template <typename T>
  T get() const {
    if constexpr (std::is_same_v<T, std::string>) {
      return std::string(as_text());
    } else if constexpr (std::is_same_v<T, bool>) {
      return as_bool();
    } else {
      return kind_ == Kind::kReal ? static_cast<T>(as_real()) : static_cast<T>(as_integer());
    }
  }

  // Null, false, zero, "", an empty list or map.
  bool is_empty_or_false() const;

  // Same kind and value (an integer and an unsigned integer of one value are equal; reals by ==, so a
  // NaN equals nothing), containers item by item in order.
  friend bool operator==(const CookieValue& a, const CookieValue& b);

 private:
  static constexpr std::uint8_t kLongText = 0xFF;

  void copy_from(const CookieValue& other);
  // Most values own nothing: only a long text, a list or a map has a block to give back.
  bool owns_block() const { return (kind_ == Kind::kText && text_size_ == kLongText) || is_container(); }
  void release() noexcept {
    if (owns_block()) release_block();
    kind_ = Kind::kNull;
  }
  void release_block() noexcept;
  void set_text(std::string_view s);
  std::size_t long_text_size() const {
    std::uint16_t high = 0;
    std::uint32_t low = 0;
    std::memcpy(&high, bytes_, sizeof high);
    std::memcpy(&low, bytes_ + 2, sizeof low);
    return (static_cast<std::size_t>(high) << 32) | low;
  }
  void take(CookieValue& other) noexcept {
    kind_ = other.kind_;
    text_size_ = other.text_size_;
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.kind_ = Kind::kNull;
  }
  // The number or pointer a value holds sits in its last eight bytes.
  template <typename T>
  T word() const {
    static_assert(sizeof(T) <= 8 && std::is_trivially_copyable_v<T>);
    T v;
    std::memcpy(&v, bytes_ + 6, sizeof v);
    return v;
  }
  template <typename T>
  void set_word(T v) {
    static_assert(sizeof(T) <= 8 && std::is_trivially_copyable_v<T>);
    std::memcpy(bytes_ + 6, &v, sizeof v);
  }

  // Sixteen bytes, as a JSON value takes: a record keeps eight of these whether its keys are there or not.
  // Nearly every text of a cookie but its value is short (a domain, a name, a path, "Lax"), and those are
  // kept in the value's own bytes, so that reading a cookie allocates for its long value alone. A longer
  // text is one heap block of its bytes, its length kept here (48 bits); lists and maps live on the heap.
  Kind kind_ = Kind::kNull;
  std::uint8_t text_size_ = 0;  // a short text's length, or kLongText
  // A short text; or a long text's length (bytes 0-5) and block (bytes 6-13); or the number, bool or
  // items pointer (bytes 6-13).
  char bytes_[14] = {};
};
static_assert(sizeof(CookieValue) == 16);

struct CookieField {
  std::string key;
  CookieValue value;
  friend bool operator==(const CookieField&, const CookieField&) = default;
};

// The keys the system reads and writes, kept in slots of their own.
enum class CookieKey : std::uint8_t { kName, kValue, kDomain, kPath, kSecure, kHttpOnly, kExpiry, kSameSite };
inline constexpr std::size_t kCookieKeys = 8;
std::string_view key_text(CookieKey key);
std::optional<CookieKey> cookie_key_of(std::string_view text);

// One browser cookie of a session file. The system's keys (name, value, domain, path, secure, httpOnly,
// expiry, sameSite) have slots of their own; any further key a browser reported is kept beside them.
// Which keys the record holds, their order and each value's kind are kept as read or set, so a record
// is written back exactly as it came.
class SessionCookie {
 public:
  SessionCookie() { positions_.fill(kAbsent); }
  // A record of these fields in this order; their keys must differ.
  static SessionCookie from_distinct_fields(std::vector<CookieField> fields);

  // The typed view the system uses: a text field that is absent or not a text reads as "".
  std::string_view name() const { return text_of(CookieKey::kName); }
  std::string_view value() const { return text_of(CookieKey::kValue); }
  std::string_view domain() const { return text_of(CookieKey::kDomain); }
  std::string_view path() const { return text_of(CookieKey::kPath); }

  // The value under a key, nullptr when the record has no such key.
  const CookieValue* get(CookieKey key) const {
    const auto k = static_cast<std::size_t>(key);
    return positions_[k] == kAbsent ? nullptr : &known_[k];
  }
  const CookieValue* find(std::string_view key) const;
  // The value under a key, made null when the record has no such key (it then goes last).
  CookieValue& operator[](std::string_view key);
  // The value under a key, null when the record has no such key.
  const CookieValue& operator[](std::string_view key) const;

  // Sets a key: an existing key keeps its place, a new one goes last.
  SessionCookie& set(CookieKey key, CookieValue value);
  SessionCookie& set(std::string_view key, CookieValue value);
  SessionCookie& set_text(CookieKey key, std::string text) { return set(key, CookieValue::text(std::move(text))); }
  SessionCookie& set_bool(CookieKey key, bool b) { return set(key, CookieValue::boolean(b)); }
  SessionCookie& set_integer(CookieKey key, std::int64_t i) { return set(key, CookieValue::integer(i)); }
  // Removes a key; the others keep their order. False when it was absent.
  bool erase(CookieKey key);
  bool erase(std::string_view key);

  std::size_t size() const { return present_ + further_.size(); }
  bool empty() const { return size() == 0; }
  // The keys beyond the system's own, in their order among themselves.
  const std::vector<CookieField>& further() const { return further_; }

  // Calls fn(key, value) for every field in the record's order.
  template <typename Fn>
  void for_each_field(Fn&& fn) const;

  // Same keys in the same order with equal values.
  friend bool operator==(const SessionCookie& a, const SessionCookie& b);

 private:
  static constexpr std::uint32_t kAbsent = std::numeric_limits<std::uint32_t>::max();

  std::string_view text_of(CookieKey key) const {
    const CookieValue* v = get(key);
    return v != nullptr && v->is_text() ? std::string_view(v->as_text()) : std::string_view();
  }
  // Known slots in the record's order; returns how many.
  std::size_t known_in_order(std::array<std::uint8_t, kCookieKeys>& slots) const;
  void close_gap(std::uint32_t position);

  std::array<CookieValue, kCookieKeys> known_;
  // Where each of the system's keys stands among all keys of the record, kAbsent when it is missing;
  // further keys fill the other places in their own order.
  std::array<std::uint32_t, kCookieKeys> positions_;
  std::uint32_t present_ = 0;  // system keys present
  std::vector<CookieField> further_;
};

// The cookies of one session file, in order.
using CookieList = std::vector<SessionCookie>;

template <typename Fn>
void SessionCookie::for_each_field(Fn&& fn) const {
  std::array<std::uint8_t, kCookieKeys> slots{};
  const std::size_t known = known_in_order(slots);
  const std::size_t total = size();
  std::size_t next_known = 0;
  std::size_t next_further = 0;
  for (std::size_t at = 0; at < total; ++at) {
    if (next_known < known && positions_[slots[next_known]] == at) {
      const std::uint8_t k = slots[next_known++];
      fn(key_text(static_cast<CookieKey>(k)), known_[k]);
    } else {
      const CookieField& field = further_[next_further++];
      fn(std::string_view(field.key), field.value);
    }
  }
}

}  // namespace kiosdeck::pcookies
