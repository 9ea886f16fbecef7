#pragma once
#include <string_view>

#include "database/row.h"

namespace kiosdeck::services {

// The request key carrying a new password in plain text; it never reaches the database.
inline constexpr std::string_view RAW_PASSWORD_KEY = "_RawPassword";

// When the row holds a given _RawPassword (not null, false, zero, "" or empty), sets Password to
// its cipher text under the credential pass phrase. The plain value must be a text of characters
// U+0000..U+00FF; anything else throws (std::invalid_argument, encryption::CipherError) before the
// row is touched.
void encipher_raw_password(database::Row& row);

}  // namespace kiosdeck::services
