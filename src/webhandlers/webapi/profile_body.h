#pragma once
#include <string_view>

#include <nlohmann/json.hpp>

#include "services/profile_service.h"

namespace kiosdeck::webhandlers {

// The request key carrying a new password in plain text; it never reaches the database.
inline constexpr std::string_view RAW_PASSWORD_KEY = "_RawPassword";

// The body of a profile POST or PUT: a JSON object. Throws std::invalid_argument for a body that is
// not JSON or not an object, which the frame answers as an unexpected failure.
nlohmann::ordered_json parse_profile_body(std::string_view body);

// The change a profile POST or PUT asks for: the body's columns (database::profile_update_from_json)
// and its _RawPassword when given (not null, false, zero, "" or empty). Throws
// std::invalid_argument, as the frame's unexpected failure, for a body parse_profile_body refuses,
// a column value no row can store (a list, a map, an integer beyond 64 bits) and a given
// _RawPassword that is not a text.
services::ProfileChange read_profile_change(std::string_view body);

}  // namespace kiosdeck::webhandlers
