#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kiosdeck::encryption {

// Hexadecimal digits (either case, no separators) to raw bytes, as the key settings of config.json
// are written. nullopt for an odd count or a non-hex character.
std::optional<std::string> hex_decode(std::string_view hex);
std::string hex_encode(std::string_view bytes);  // lower case

}  // namespace kiosdeck::encryption
