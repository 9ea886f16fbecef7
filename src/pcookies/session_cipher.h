#pragma once
#include <concepts>
#include <cstddef>
#include <utility>
#include <string>
#include <string_view>

namespace kiosdeck::pcookies {

inline constexpr std::size_t kSessionKeyBytes = 16;
inline constexpr std::size_t kSessionIvBytes = 16;
inline constexpr std::size_t kSessionHeaderBytes = 8 + kSessionIvBytes;
inline constexpr std::size_t kDefaultChunkBytes = 65536;

// The whole file: payload length (u64 little-endian), IV, then AES-128-CBC of the payload padded with
// spaces to a multiple of 16 (no padding when it already is one), enciphered in chunk_bytes pieces of
// one continuing chain. key and iv are 16 bytes; chunk_bytes a positive multiple of 16
// (std::invalid_argument otherwise).
std::string seal_session_payload(std::string_view payload, std::string_view key, std::string_view iv,
                                 std::size_t chunk_bytes = kDefaultChunkBytes);
// The same file made in the payload's own buffer, enciphered where it lies behind the header, so a
// freshly written stream is not copied into a second buffer first.
std::string seal_session_payload_in_place(std::string payload, std::string_view key, std::string_view iv,
                                          std::size_t chunk_bytes = kDefaultChunkBytes);
// A payload handed over whole (an rvalue string) goes the in-place way.
template <typename Payload>
  requires std::same_as<Payload, std::string>
std::string seal_session_payload(Payload&& payload, std::string_view key, std::string_view iv,
                                 std::size_t chunk_bytes = kDefaultChunkBytes) {
  return seal_session_payload_in_place(std::move(payload), key, iv, chunk_bytes);
}

// Inverse: the deciphered payload cut to the stored length (or all of it when the file holds less).
// Throws CookieFileReadError for a short header or a cipher text that is not whole blocks.
std::string open_session_file(std::string_view file_bytes, std::string_view key,
                              std::size_t chunk_bytes = kDefaultChunkBytes);

}  // namespace kiosdeck::pcookies
