#pragma once
#include <string>

namespace kiosdeck::app {

// The console banner: an empty line, the product name and major version in block letters whose
// last line ends with " (<version>)", then two empty lines.
std::string banner_text();

}  // namespace kiosdeck::app
