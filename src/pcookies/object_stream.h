#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pcookies/errors.h"
#include "pcookies/session_cookie.h"

namespace kiosdeck::pcookies {

// Nesting allowed in a stream: the list is level 1, its records level 2, values inside records deeper.
inline constexpr std::size_t kMaxNesting = 32;
// Values waiting on the reader's stack. A writer of cookie lists needs at most a batch of 1000 records
// plus one record's batch of 1000 entries (about 3000 items); a stream asking for more is refused before
// it costs memory. Marks made at one stack height are kept as one count, so they stay within this too.
inline constexpr std::size_t kMaxStackItems = 8192;
// What the values read from a stream may cost in memory is bounded in stream_costs.h: a multiple of the
// stream's size with a floor, so that a stream built to expand (say, megabytes of one-byte operations
// each making a value, or one long text fetched from the memo again and again) is refused, while a
// real session reads however densely its repeated texts are written as memo gets.

// The byte-coded object stream (version 3) of a session file's payload.
// Records are written straight from their fields, in their order.
// Throws CookieFileWriteError for a text that is not valid UTF-8, an unsigned integer above 2^63 - 1
// or nesting deeper than kMaxNesting.
std::string encode_object_stream(const CookieList& cookies);

// Reads a stream: throws CookieFileNotValidFormat when the bytes end where an operation is expected
// and CookieFileReadError for every other fault. A stream whose result is null gives the empty list.
// Lengths and indexes in the stream are checked against the bytes present before anything is allocated.
CookieList decode_object_stream(std::string_view payload);

// The same reading by the general stack machine alone, without the fast path for streams in the
// writer's own shape; the two must agree on every stream the fast path takes.
CookieList decode_object_stream_generally(std::string_view payload);

}  // namespace kiosdeck::pcookies
