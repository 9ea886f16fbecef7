#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "pcookies/errors.h"

namespace kiosdeck::pcookies {

// One browser cookie: a JSON object whose keys keep the order in which they were set. Values are texts,
// integers, reals, booleans or null (nested arrays and objects are stored too, up to kMaxNesting).
using CookieRecord = nlohmann::ordered_json;
// The cookies of one session file, in order. Every element must be a JSON object.
using CookieList = std::vector<CookieRecord>;

// Nesting allowed in a stream: the list is level 1, its records level 2, values inside records deeper.
inline constexpr std::size_t kMaxNesting = 32;
// Texts that memo puts and gets copy may add up to this many bytes beyond the stream's own size; a
// stream that would exceed it is refused rather than allowed to blow up in memory.
inline constexpr std::size_t kMaxCopiedTextBytes = 64u << 20;

// The byte-coded object stream (version 3) of a session file's payload.
// Throws CookieFileWriteError for a record that is not an object, a text that is not valid UTF-8, an
// unsigned integer above 2^63 - 1, binary values or nesting deeper than kMaxNesting.
std::string encode_object_stream(const CookieList& cookies);

// Reads a stream: throws CookieFileNotValidFormat when the bytes end where an operation is expected
// and CookieFileReadError for every other fault. A stream whose result is null gives the empty list.
// Lengths and indexes in the stream are checked against the bytes present before anything is allocated.
CookieList decode_object_stream(std::string_view payload);

}  // namespace kiosdeck::pcookies
