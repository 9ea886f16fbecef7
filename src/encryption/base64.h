#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kiosdeck::encryption {

// Standard Base64 (RFC 4648 alphabet, '=' padding), one line without breaks.
std::string base64_encode(std::string_view bytes);
// Strict: the length must be a multiple of 4 and every character in the alphabet, '=' only as the final
// one or two padding characters. Whitespace and line breaks are refused, not skipped. nullopt when invalid.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace kiosdeck::encryption
