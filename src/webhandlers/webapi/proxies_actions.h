#pragma once
#include <cstdint>
#include <string_view>

#include "database/row.h"

namespace kiosdeck::webhandlers {

// The work behind /api/proxies, run on a request worker. Answers are {"success": ..., ...} objects;
// a proxy's password is never in one (it shows as ***). `key` is the path segment: digits name a
// profile, anything else (empty included) names none and answers "ID Not Found!".

// {"success": true, "data": {"proxies": {"<id>": "<masked proxy>", ...}}}: the profiles that have one.
database::Value list_proxies();

// {"success": true, "data": {"proxy": "<masked proxy>"}}, "" when the profile has none.
database::Value find_proxy(std::string_view key);

// Body {"proxy": "<text>"}: stores the text as the profile's proxy ("" removes it) and answers as
// find_proxy. A text that is not a proxy address answers success false with what is wrong and
// stores nothing. A masked password (***) keeps the stored one when scheme, host, port and user are
// unchanged. Queues UPDATED_PROXY {"Id": id, "proxy": "<masked>"} after a change. A body that is not
// a JSON object throws (the frame's unexpected failure).
database::Value put_proxy(std::string_view key, std::string_view body);

// Queues UPDATED_PROXY for a profile whose proxy was stored elsewhere (an import), as put_proxy does.
void announce_stored_proxy(std::int64_t id);

// Asks the address echo (KIOSDECK_PROXY_ECHO_URL) through the profile's proxy:
// {"success": true, "data": {"ip": "<address seen>", "ms": <round trip>}}, or success false with the
// reason (a refused password, a proxy that does not answer, an echo that cannot be read).
database::Value test_proxy(std::string_view key);

}  // namespace kiosdeck::webhandlers
