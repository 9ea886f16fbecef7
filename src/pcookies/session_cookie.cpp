/*
 * Implements CookieValue, a 16-byte tagged value that keeps numbers, bools and texts of up to 14
 * bytes inline, and puts longer texts, lists and maps in heap blocks that it copies and frees
 * itself. SessionCookie keeps the eight system keys in fixed slots and any other keys in a vector.
 * positions_ records where each system key stands among all fields, and further keys fill the free
 * places in their own order, so for_each_field can merge the two back into the record's order.
 * set, erase and close_gap keep those places dense, from 0 to size() - 1. cookie_key_of decides
 * for every key string whether it goes to a slot or to further_.
 */
#include "pcookies/session_cookie.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <type_traits>


namespace kiosdeck::pcookies {
namespace {

// Indexed by the CookieKey value, so the order here must match the enum's order.
constexpr std::array<std::string_view, kCookieKeys> kKeyTexts = {"name",     "value",  "domain", "path",
                                                                 "secure",   "httpOnly", "expiry", "sameSite"};

}  // namespace

CookieValue CookieValue::boolean(bool b) {
  CookieValue v;
  v.kind_ = Kind::kBool;
  v.set_word(b);
  return v;
}

CookieValue CookieValue::integer(std::int64_t i) {
  CookieValue v;
  v.kind_ = Kind::kInteger;
  v.set_word(i);
  return v;
}

CookieValue CookieValue::unsigned_integer(std::uint64_t u) {
  // Only values above 2^63 - 1 keep kUnsigned, which means a kUnsigned value never equals any
  // kInteger value.
  if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return integer(static_cast<std::int64_t>(u));
  CookieValue v;
  v.kind_ = Kind::kUnsigned;
  v.set_word(u);
  return v;
}

CookieValue CookieValue::real(double r) {
  CookieValue v;
  v.kind_ = Kind::kReal;
  v.set_word(r);
  return v;
}

CookieValue CookieValue::text(std::string_view s) { return CookieValue(s); }

CookieValue CookieValue::list() { return list(std::vector<CookieField>()); }

CookieValue CookieValue::map() { return map(std::vector<CookieField>()); }

CookieValue CookieValue::list(std::vector<CookieField> items) {
  CookieValue v;
  v.kind_ = Kind::kList;
  v.set_word(new std::vector<CookieField>(std::move(items)));
  return v;
}

CookieValue CookieValue::map(std::vector<CookieField> entries) {
  CookieValue v;
  v.kind_ = Kind::kMap;
  v.set_word(new std::vector<CookieField>(std::move(entries)));
  return v;
}

void CookieValue::set_text(std::string_view s) {
  kind_ = Kind::kText;
  // Texts of up to 14 bytes use bytes_ directly, and their length sits in text_size_.
  if (s.size() <= kInlineTextBytes) {
    text_size_ = static_cast<std::uint8_t>(s.size());
    if (!s.empty()) std::memcpy(bytes_, s.data(), s.size());
    return;
  }
  // The length is stored in 48 bits, so a text of 2^48 bytes or more is refused.
  if (s.size() >> 48 != 0) throw std::length_error("A cookie text is too long");
  char* block = std::allocator<char>().allocate(s.size());
  std::memcpy(block, s.data(), s.size());
  // The size is split into a 16-bit high part and a 32-bit low part: 2^32 + 5 gives high 1 and low
  // 5, in bytes 0-1 and 2-5.
  const auto high = static_cast<std::uint16_t>(s.size() >> 32);
  const auto low = static_cast<std::uint32_t>(s.size());
  std::memcpy(bytes_, &high, sizeof high);
  std::memcpy(bytes_ + 2, &low, sizeof low);
  // The block pointer goes into bytes 6-13, beside the length in bytes 0-5.
  set_word(block);
  text_size_ = kLongText;
}

const std::vector<CookieField>& CookieValue::items() const {
  static const std::vector<CookieField> kNone;
  // Any non-container kind reads as the shared empty vector instead of having its word
  // dereferenced.
  return is_container() ? *word<std::vector<CookieField>*>() : kNone;
}

// The mutable overload has no such check; it must only be called on a list or map.
std::vector<CookieField>& CookieValue::items() { return *word<std::vector<CookieField>*>(); }

void CookieValue::copy_from(const CookieValue& other) {
  // A long text needs a block of its own; a short text falls through to the plain byte copy.
  if (other.kind_ == Kind::kText && other.text_size_ == kLongText) {
    set_text(other.as_text());
    return;
  }
  kind_ = other.kind_;
  text_size_ = other.text_size_;
  std::memcpy(bytes_, other.bytes_, sizeof bytes_);
  // After the memcpy, both values hold the same items pointer, so it is replaced with a pointer to
  // a fresh copy of the vector before the two can share it.
  if (is_container()) set_word(new std::vector<CookieField>(*other.word<std::vector<CookieField>*>()));
}

void CookieValue::release_block() noexcept {
  // Called only when owns_block() holds, so a text here is always a long one, and its stored size
  // is what deallocate needs.
  if (kind_ == Kind::kText)
    std::allocator<char>().deallocate(word<char*>(), long_text_size());
  else
    delete word<std::vector<CookieField>*>();
}

bool CookieValue::is_empty_or_false() const {
  switch (kind_) {
    case Kind::kNull: return true;
    case Kind::kBool: return !as_bool();
    case Kind::kInteger: return as_integer() == 0;
    case Kind::kUnsigned: return as_unsigned() == 0;
    // -0.0 compares equal to 0.0, so it also counts as zero.
    case Kind::kReal: return as_real() == 0.0;
    case Kind::kText: return as_text().empty();
    case Kind::kList:
    case Kind::kMap: return items().empty();
  }
  return false;
}

bool operator==(const CookieValue& a, const CookieValue& b) {
  using Kind = CookieValue::Kind;
  // Since kUnsigned only holds values above the signed range, checking the kind first never
  // separates two values with the same number.
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case Kind::kNull: return true;
    case Kind::kBool: return a.as_bool() == b.as_bool();
    case Kind::kInteger: return a.as_integer() == b.as_integer();
    case Kind::kUnsigned: return a.as_unsigned() == b.as_unsigned();
    case Kind::kReal: return a.as_real() == b.as_real();
    case Kind::kText: return a.as_text() == b.as_text();
    case Kind::kList:
    // Vector equality compares each CookieField's key and value in order, recursing through nested
    // containers.
    case Kind::kMap: return a.items() == b.items();
  }
  return false;
}

std::string_view key_text(CookieKey key) { return kKeyTexts[static_cast<std::size_t>(key)]; }

std::optional<CookieKey> cookie_key_of(std::string_view text) {
  // Every field of every record read or written passes here: the length and one byte pick the one
  // candidate, so a key costs a single compare, of a length fixed per case so that it needs no call.
  const char* p = text.data();
  const auto is = [p](std::size_t k, auto length) {
    // Each case compares a fixed number of bytes chosen by the text's length, against the single
    // candidate picked by its first byte.
    return std::memcmp(p, kKeyTexts[k].data(), decltype(length)::value) == 0 ? std::optional(static_cast<CookieKey>(k))
                                                                              : std::nullopt;
  };
  switch (text.size()) {
    // Any other four-letter text with a first byte other than 'n' is checked against "path", and
    // fails the compare unless it is "path".
    case 4: return is(p[0] == 'n' ? 0 : 3, std::integral_constant<std::size_t, 4>());                     // name, path
    case 5: return is(1, std::integral_constant<std::size_t, 5>());                                       // value
    // "secure" picks slot 4 by its 's'; a text such as "sample" also picks slot 4 but fails the
    // compare and gives nullopt.
    case 6: return is(p[0] == 'd' ? 2 : p[0] == 's' ? 4 : 6, std::integral_constant<std::size_t, 6>());  // domain, secure, expiry
    case 8: return is(p[0] == 'h' ? 5 : 7, std::integral_constant<std::size_t, 8>());                     // httpOnly, sameSite
    default: return std::nullopt;
  }
}

SessionCookie SessionCookie::from_distinct_fields(std::vector<CookieField> fields) {
  SessionCookie cookie;
  for (auto& field : fields) {
    // With distinct keys, further_ is appended to without searching it, and each set of a system
    // key lands in a free slot and goes last.
    if (const auto k = cookie_key_of(field.key))
      cookie.set(*k, std::move(field.value));
    else
      cookie.further_.push_back(std::move(field));
  }
  return cookie;
}

const CookieValue* SessionCookie::find(std::string_view key) const {
  if (const auto k = cookie_key_of(key)) return get(*k);
  for (const auto& field : further_)
    if (field.key == key) return &field.value;
  return nullptr;
}

CookieValue& SessionCookie::operator[](std::string_view key) {
  if (const auto k = cookie_key_of(key)) {
    const auto slot = static_cast<std::size_t>(*k);
    // A system key that was missing is first set to null, which places it last.
    if (positions_[slot] == kAbsent) set(*k, CookieValue());
    return known_[slot];
  }
  for (auto& field : further_)
    if (field.key == key) return field.value;
  // The index size() is held by no system key, so a field appended to further_ takes the last
  // place.
  return further_.emplace_back(CookieField{std::string(key), CookieValue()}).value;
}

const CookieValue& SessionCookie::operator[](std::string_view key) const {
  // A missing key reads as this shared null, so the const overload never adds a field.
  static const CookieValue kNull;
  const CookieValue* v = find(key);
  return v != nullptr ? *v : kNull;
}

SessionCookie& SessionCookie::set(CookieKey key, CookieValue value) {
  const auto k = static_cast<std::size_t>(key);
  if (positions_[k] == kAbsent) {
    // size() before the increment is the index just past the current last field.
    positions_[k] = static_cast<std::uint32_t>(size());
    ++present_;
  }
  known_[k] = std::move(value);
  return *this;
}

SessionCookie& SessionCookie::set(std::string_view key, CookieValue value) {
  if (const auto k = cookie_key_of(key)) return set(*k, std::move(value));
  for (auto& field : further_) {
    if (field.key == key) {
      field.value = std::move(value);
      return *this;
    }
  }
  // Appended to further_, the new key takes the last place, for the same reason as in operator[].
  further_.push_back({std::string(key), std::move(value)});
  return *this;
}

void SessionCookie::close_gap(std::uint32_t position) {
  // Only the system keys' places are stored; further keys take the free places, so they move up on
  // their own.
  for (auto& p : positions_)
    if (p != kAbsent && p > position) --p;
}

bool SessionCookie::erase(CookieKey key) {
  const auto k = static_cast<std::size_t>(key);
  const std::uint32_t position = positions_[k];
  if (position == kAbsent) return false;
  positions_[k] = kAbsent;
  // Resetting the slot to null frees any block at once and keeps absent slots null, which
  // operator== relies on.
  known_[k] = CookieValue();
  --present_;
  close_gap(position);
  return true;
}

bool SessionCookie::erase(std::string_view key) {
  if (const auto k = cookie_key_of(key)) return erase(*k);
  for (std::size_t f = 0; f < further_.size(); ++f) {
    if (further_[f].key != key) continue;
    // The further key's place: the f-th place no system key holds.
    std::uint32_t position = 0;
    // With name at place 0, value at 2 and further keys [a, b], f = 1 skips place 0, counts place
    // 1 for a, skips place 2, and stops at place 3 for b.
    for (std::size_t passed = 0;; ++position) {
      if (std::find(positions_.begin(), positions_.end(), position) != positions_.end()) continue;
      if (passed++ == f) break;
    }
    further_.erase(further_.begin() + static_cast<std::ptrdiff_t>(f));
    close_gap(position);
    return true;
  }
  return false;
}

std::size_t SessionCookie::known_in_order(std::array<std::uint8_t, kCookieKeys>& slots) const {
  std::size_t count = 0;
  // In a record of at most 8 fields every place is below 8, so at_place can be indexed by place
  // directly.
  if (size() <= kCookieKeys) {
    // A record of no more fields than the system's keys (nearly all of them): every place is below
    // kCookieKeys, so the slots are dealt out by place and read back in order.
    constexpr std::uint8_t kNone = 0xFF;
    std::array<std::uint8_t, kCookieKeys> at_place;
    at_place.fill(kNone);
    for (std::uint8_t k = 0; k < kCookieKeys; ++k)
      if (positions_[k] != kAbsent) at_place[positions_[k]] = k;
    for (const std::uint8_t k : at_place)
      if (k != kNone) slots[count++] = k;
    return count;
  }
  // With more fields than system keys, places can exceed 8, so at most eight present slots are
  // sorted by place through insertion.
  for (std::uint8_t k = 0; k < kCookieKeys; ++k) {
    if (positions_[k] == kAbsent) continue;
    // Insertion into the few slots placed so far.
    std::size_t at = count++;
    for (; at > 0 && positions_[slots[at - 1]] > positions_[k]; --at) slots[at] = slots[at - 1];
    slots[at] = k;
  }
  return count;
}

bool operator==(const SessionCookie& a, const SessionCookie& b) {
  // Comparing positions_ makes the order of the system keys count, and absent slots always hold
  // null, so comparing known_ adds nothing from them.
  return a.positions_ == b.positions_ && a.known_ == b.known_ && a.further_ == b.further_;
}

}  // namespace kiosdeck::pcookies
