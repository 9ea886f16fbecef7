#pragma once
#include <string_view>

#include "database/row.h"

namespace kiosdeck::webhandlers {

// The body of a profile POST or PUT: a JSON object. Throws std::invalid_argument for a body that is
// not JSON or not an object, which the frame answers as an unexpected failure.
database::Row parse_profile_body(std::string_view body);

}  // namespace kiosdeck::webhandlers
