#pragma once
#include <optional>
#include <string_view>

#include "pcookies/object_stream.h"

namespace kiosdeck::pcookies {

// The streams that cookie lists are written as, read straight into the records: a list of maps whose
// values are texts, numbers, truth values or nulls, every text, list and map memoized in order, a
// repeated text possibly fetched from the memo (as picklers write repeated keys), items in single or
// batched operations. This is what session files hold, and it costs a fraction of the general stack
// machine.
// nullopt for every other stream, and for every stream the general reader would refuse (damaged, too
// costly, too many values at once): that reader then reads it and has the last word, errors included.
// What this returns is exactly what the general reader would.
std::optional<CookieList> read_canonical_stream(std::string_view payload);

}  // namespace kiosdeck::pcookies
