#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "helpers/cell.h"

namespace kiosdeck::crawler {

// Value codes of the result's fields.
inline constexpr int LOGGED_IN = 1;
inline constexpr int NOT_LOGGED_IN = 0;
inline constexpr int UNREADABLE = -1;  // an answer arrived but could not be read as expected
inline constexpr int TRANSPORT_FAILURE = -2;  // no answer: resolve, refuse, reset, TLS, time-out

// The account a Tokopedia session belongs to: its e-mail address and telephone number, lower case.
using LoginKey = std::array<std::string, 2>;

// The result of one status check. A field holds the value read, or UNREADABLE / TRANSPORT_FAILURE
// when its request failed; values the marketplace sent as texts, reals or true/false stay so.
struct CheckResult {
  std::int64_t Loggenin = NOT_LOGGED_IN;
  helpers::Cell StoreName = std::string();
  helpers::Cell NotifOrderPending = std::int64_t{0};
  helpers::Cell NotifChat = std::int64_t{0};
  helpers::Cell NotifComment = std::int64_t{0};
  helpers::Cell Saldo = std::int64_t{0};
  std::int64_t LastUpdate = 0;
  std::optional<LoginKey> login_key;  // Tokopedia only, when its account was read
};

// A fresh record holding every default (no LoginKey).
CheckResult make_default_result();

// The result's JSON in the web API's output form, keys in the order Loggenin, StoreName,
// NotifOrderPending, NotifChat, NotifComment, Saldo, LastUpdate and, when read, LoginKey.
std::string check_result_json(const CheckResult& result);

}  // namespace kiosdeck::crawler
