#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "helpers/utf8.h"

namespace kiosdeck::spreadsheet {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
using helpers::is_valid_utf8;

// `text` with every byte sequence that is not strict UTF-8 replaced by U+FFFD, cut after
// `max_characters` characters (`*cut` tells whether it was). Texts we write into a workbook must
// be valid XML text.
std::string to_valid_utf8(std::string_view text, std::size_t max_characters, bool* cut = nullptr);

void append_utf8(std::string& out, std::uint32_t code_point);

}  // namespace kiosdeck::spreadsheet
