#pragma once
#include <cstdint>

// Operation codes of the session payload's object stream (protocol 3).
namespace kiosdeck::pcookies::op {

inline constexpr std::uint8_t kProtocol = 0x80;
inline constexpr std::uint8_t kVersion = 3;
inline constexpr std::uint8_t kNewList = 0x5D;
inline constexpr std::uint8_t kNewMap = 0x7D;
inline constexpr std::uint8_t kMark = 0x28;
inline constexpr std::uint8_t kMemoPut = 0x71;
inline constexpr std::uint8_t kMemoPutLong = 0x72;
inline constexpr std::uint8_t kMemoGet = 0x68;
inline constexpr std::uint8_t kMemoGetLong = 0x6A;
inline constexpr std::uint8_t kText = 0x58;
inline constexpr std::uint8_t kIntU8 = 0x4B;
inline constexpr std::uint8_t kIntU16 = 0x4D;
inline constexpr std::uint8_t kIntS32 = 0x4A;
inline constexpr std::uint8_t kIntVar = 0x8A;
inline constexpr std::uint8_t kReal = 0x47;
inline constexpr std::uint8_t kTrue = 0x88;
inline constexpr std::uint8_t kFalse = 0x89;
inline constexpr std::uint8_t kNull = 0x4E;
inline constexpr std::uint8_t kSetItem = 0x73;
inline constexpr std::uint8_t kSetItems = 0x75;
inline constexpr std::uint8_t kAppend = 0x61;
inline constexpr std::uint8_t kAppends = 0x65;
inline constexpr std::uint8_t kStop = 0x2E;

// Writers group container items in batches of this many between MARK and SET_ITEMS / APPENDS.
inline constexpr std::size_t kBatchSize = 1000;

}  // namespace kiosdeck::pcookies::op
