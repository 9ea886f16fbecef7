#pragma once
#include <string_view>

#include "database/row.h"

namespace kiosdeck::webhandlers {

// The request key carrying a new password in plain text; it never reaches the database.
inline constexpr std::string_view RAW_PASSWORD_KEY = "_RawPassword";

// The body of a profile POST or PUT: a JSON object. Throws std::invalid_argument for a body that is
// not JSON or not an object, which the frame answers as an unexpected failure.
database::Row parse_profile_body(std::string_view body);

// Whether a JSON value counts as given: not null, false, zero, "" or an empty list or map.
bool is_given(const database::Value& value);

// When the row holds a given _RawPassword, sets Password to its cipher text under the credential
// pass phrase. The plain value must be a text of characters U+0000..U+00FF; anything else throws
// (std::invalid_argument, encryption::CipherError) before the row is touched.
void encipher_raw_password(database::Row& row);

}  // namespace kiosdeck::webhandlers
