/*
 * Cleans text for a workbook and writes code points as UTF-8. to_valid_utf8 walks the input one
 * character at a time with helpers::utf8_sequence_length, copies each valid sequence and puts a
 * fixed replacement in place of each byte that starts none.
 */
#include "spreadsheet/utf8_text.h"

namespace kiosdeck::spreadsheet {

std::string to_valid_utf8(std::string_view text, std::size_t max_characters, bool* cut) {
  std::string out;
  out.reserve(text.size());
  std::size_t characters = 0;
  std::size_t i = 0;
  // A replacement counts as one character, so three bad bytes give three replacements and use
  // three of max_characters; a max_characters of zero returns empty text.
  for (; i < text.size() && characters < max_characters; ++characters) {
    const std::size_t length = helpers::utf8_sequence_length(text, i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  // Reports a cut only when input bytes remain unread, so a text of exactly max_characters
  // characters is not cut.
  if (cut != nullptr) *cut = i < text.size();
  return out;
}

void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    // For 0xE9: 0xC0 | (0xE9 >> 6) gives 0xC3, then 0x80 | 0x29 gives 0xA9.
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace kiosdeck::spreadsheet
