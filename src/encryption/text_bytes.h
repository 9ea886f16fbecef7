#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kiosdeck::encryption {

// The cipher works on one byte per character (the character's code point), so only U+0000..U+00FF pass.
// nullopt for a character above U+00FF or for bytes that are not valid UTF-8.
std::optional<std::string> utf8_to_latin1(std::string_view utf8);
// Each byte becomes the character of that code point, encoded as UTF-8.
std::string latin1_to_utf8(std::string_view bytes);

}  // namespace kiosdeck::encryption
