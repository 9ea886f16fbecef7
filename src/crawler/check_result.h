#pragma once
#include <nlohmann/json.hpp>

namespace kiosdeck::crawler {

// The result of one status check: keys in the order Loggenin, StoreName, NotifOrderPending, NotifChat,
// NotifComment, Saldo, LastUpdate (and LoginKey for Tokopedia), which is also the order of its JSON form.
using CheckResult = nlohmann::ordered_json;

// Value codes of the result's fields.
inline constexpr int LOGGED_IN = 1;
inline constexpr int NOT_LOGGED_IN = 0;
inline constexpr int UNREADABLE = -1;  // an answer arrived but could not be read as expected
inline constexpr int TRANSPORT_FAILURE = -2;  // no answer: resolve, refuse, reset, TLS, time-out

// A fresh record holding every default (no LoginKey).
CheckResult make_default_result();

}  // namespace kiosdeck::crawler
