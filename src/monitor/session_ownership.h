#pragma once
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kiosdeck::monitor {

// Whether a session whose account is `login_key` (the lower-case e-mail address and telephone
// number that the Tokopedia check reads) belongs to the profile logged in as `username`: the
// user name in lower case must equal one of the two texts, or be the same telephone number as one of
// them however either was typed (national_phone_number).
bool session_belongs_to(std::span<const std::string> login_key, std::string_view username);
// The same for the key as JSON: only its texts count; anything but a list belongs to nobody.
bool session_belongs_to(const nlohmann::ordered_json& login_key, std::string_view username);

}  // namespace kiosdeck::monitor
