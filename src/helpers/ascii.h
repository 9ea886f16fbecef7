#pragma once
#include <string>
#include <string_view>

namespace kiosdeck::helpers {

// `text` with the letters A to Z made lower case; every other byte (UTF-8 included) as it is.
std::string ascii_lower(std::string_view text);

// Equal when compared with the letters A to Z folded to lower case.
bool ascii_iequals(std::string_view a, std::string_view b);

}  // namespace kiosdeck::helpers
