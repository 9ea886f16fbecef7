#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "crawler/check_result.h"

namespace kiosdeck::monitor {

// Why a profile reads as it does after its last check, in the terms a seller knows. The row's
// Loggenin code alone says "not logged in" for a shop never opened here as well as for a session
// that the program removed because it belongs to another account.
enum class StatusReason {
  logged_in,        // the marketplace accepted the session
  never_opened,     // no session file: the shop was never logged in from here
  refused,          // the marketplace answered, but not for a logged-in seller (expired or refused)
  foreign_account,  // the session belonged to another account and was removed
  unreachable,      // the marketplace could not be reached (connection, time-out)
  unreadable,       // the marketplace answered with something the check could not read
  unknown_type,     // the profile names no known marketplace
  check_failed,     // the check itself failed before it could ask the marketplace
};

// The key the page keys its texts by, e.g. "never_opened".
std::string_view reason_key(StatusReason reason);
// The sentence the row shows for the reason (Indonesian, as the rest of the page). A removed
// foreign session names the account's masked form.
std::string reason_text(StatusReason reason, std::string_view masked_account = {});

// The reason a check's result gives by its Loggenin code alone.
StatusReason reason_of_result(const crawler::CheckResult& result);

// An account name shown without giving it away: a telephone number keeps its first four and last
// three digits (0812…890), an e-mail address the first two letters of its local part and its
// domain (si…@example.co.id); short or odd texts keep only their first character.
std::string masked_account(std::string_view account);
// The masked form of the account a Tokopedia LoginKey ([e-mail, telephone]) names: its telephone
// number when it has one, otherwise its e-mail address.
std::string masked_login_key(const nlohmann::ordered_json& login_key);
std::string masked_login_key(const crawler::LoginKey& login_key);

// The last reason of one profile, as the page receives it.
struct ProfileStatusReason {
  StatusReason reason = StatusReason::never_opened;
  std::string account;  // masked; empty unless foreign_account

  // {"Id": id, "reason": key, "text": sentence, "account": masked or null}
  nlohmann::ordered_json to_json(const nlohmann::ordered_json& id) const;
};

}  // namespace kiosdeck::monitor
