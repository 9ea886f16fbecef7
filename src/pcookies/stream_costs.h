#pragma once
#include <cstddef>

// What the values read from an object stream are counted to cost, shared by both readers so that a
// stream one of them refuses for its memory the other refuses too.
namespace kiosdeck::pcookies::cost {

// Maps past this many entries get a hash index of their keys, so that a hostile stream of many
// SET_ITEM operations costs linear time rather than quadratic (the object keeps a plain vector).
inline constexpr std::size_t kIndexedMapSize = 16;

// Bytes each kind of value costs once read, as the allocator hands them out: a JSON value in its
// container (16 bytes, three times over for the room a growing list keeps and the old copy alive while
// it moves), a container's own allocation, a text (its buffer beyond the 15 bytes kept inline), a map
// entry, an entry of a large map's key index, a memo entry.
inline constexpr std::size_t kValueCost = 48;
inline constexpr std::size_t kContainerCost = 32;
inline constexpr std::size_t kTextCost = 32;
inline constexpr std::size_t kInlineTextBytes = 15;
inline constexpr std::size_t kMapEntryCost = 48;
inline constexpr std::size_t kIndexEntryCost = 64;
inline constexpr std::size_t kMemoEntryCost = 32;

inline constexpr std::size_t text_value(std::size_t bytes) {
  return kValueCost + kTextCost + (bytes > kInlineTextBytes ? bytes + 1 : 0);
}

}  // namespace kiosdeck::pcookies::cost
