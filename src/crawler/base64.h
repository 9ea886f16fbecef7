#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kiosdeck::crawler {

// Standard Base64 (RFC 4648 alphabet with "+" and "/", "=" padding to a multiple of four characters).
// nullopt for any other character, a bad length or misplaced padding: no input is decoded halfway.
// Bits a padded group leaves over are ignored, as common decoders do.
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace kiosdeck::crawler
