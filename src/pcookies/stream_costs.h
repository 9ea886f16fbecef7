#pragma once
#include <algorithm>
#include <cstddef>

#include "pcookies/session_cookie.h"

// What the values read from an object stream are counted to cost, shared by both readers so that a
// stream one of them refuses for its memory the other refuses too.
//
// A value is charged when it lands in its list or map, for what it adds to the result, not when it is
// pushed: the reader's stack holds at most kMaxStackItems values and a text there is a view of the
// stream's bytes, so only what stays counts. A text fetched from the memo is charged like any other
// text, as the copy it becomes; a key kept inline in its map entry costs nothing beyond the entry.
// That keeps files whose repeated keys and texts are memo gets (as picklers write them) within the
// budget, while a long text fetched again and again still pays for every copy.
namespace kiosdeck::pcookies::cost {

// Maps past this many entries get a hash index of their keys, so that a hostile stream of many
// SET_ITEM operations costs linear time rather than quadratic (the object keeps a plain vector).
inline constexpr std::size_t kIndexedMapSize = 16;

// What the heap hands out for a request of `bytes`: glibc rounds every block up to 16 bytes with an
// 8-byte header, 32 at least.
inline constexpr std::size_t heap_block(std::size_t bytes) { return std::max<std::size_t>(32, (bytes + 8 + 15) / 16 * 16); }

// A new list or map: the vector that holds its items.
inline constexpr std::size_t kContainerCost = heap_block(24);
// A value's slot in a list: a 48-byte field (its key unused), three times over for the room a growing
// list keeps and the old copy alive while it moves. A record landing in the cookie list is charged the
// same, which covers its 192-byte SessionCookie with the container cost.
inline constexpr std::size_t kListItemCost = 144;
// A key and its value in a map's vector: 48 bytes when they came in a batch (SET_ITEMS makes exactly the
// room its items need), three times that when set one by one (SET_ITEM grows the vector as a list grows).
inline constexpr std::size_t kMapEntryCost = 48;
inline constexpr std::size_t kSingleMapEntryCost = 144;
// An entry of a large map's key index: the hash node with its key, and its bucket.
inline constexpr std::size_t kIndexEntryCost = 64;
// A memo entry at the next index (a deque of 16-byte entries, never moved), and one at a scattered
// index (a hash node and its bucket).
inline constexpr std::size_t kMemoEntryCost = 32;
inline constexpr std::size_t kSparseMemoEntryCost = 96;
inline constexpr std::size_t kInlineTextBytes = 15;

// A text's own buffer, when it is too long to be kept inside its string.
inline constexpr std::size_t text_buffer(std::size_t bytes) {
  return bytes > kInlineTextBytes ? heap_block(bytes + 1) : 0;
}
// A text as a value: nothing beyond the value when it is short enough to be kept inside it, else the one
// block of its bytes.
inline constexpr std::size_t text_value(std::size_t bytes) {
  return bytes > CookieValue::kInlineTextBytes ? heap_block(bytes) : 0;
}
// A map key lives in its entry (and in the key index of a large map): only its buffer is extra.
inline constexpr std::size_t map_key(std::size_t bytes) { return text_buffer(bytes); }

// What a stream of `stream_bytes` may cost once read: a multiple of its size, but at least a fixed
// floor, so that any real session (whose memo gets make it dense) reads, while a stream built to
// expand is stopped. Together with the file and its deciphered copy, which the read holds meanwhile,
// a read stays within 16 times the file or 32 MiB, whichever is larger.
inline constexpr std::size_t kBytesPerStreamByte = 13;
inline constexpr std::size_t kBudgetFloor = 24u << 20;
inline constexpr std::size_t budget_for(std::size_t stream_bytes) {
  return std::max(kBytesPerStreamByte * stream_bytes, kBudgetFloor);
}

}  // namespace kiosdeck::pcookies::cost
