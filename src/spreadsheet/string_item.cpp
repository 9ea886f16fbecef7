/*
 * Reads the text of shared and inline string items and handles the format's _xHHHH_ escapes in
 * both directions. string_item_text joins the <t> texts found directly under the item and inside
 * its runs, then unescapes them and checks that the result is UTF-8. escape_xstring_lookalikes
 * protects texts on writing so they read back unchanged.
 */
#include "spreadsheet/string_item.h"

#include <cstdint>
#include <optional>

#include "helpers/hex_digit.h"
#include "spreadsheet/sheet_error.h"
#include "spreadsheet/utf8_text.h"
#include "spreadsheet/xml_part.h"

namespace kiosdeck::spreadsheet {
namespace {

// The code unit of an escape "_xHHHH_" starting at text[i].
std::optional<std::uint32_t> escape_at(std::string_view text, std::size_t i) {
  // An escape is exactly seven characters, underscore, x in either case, four hex digits,
  // underscore.
  if (i + 7 > text.size() || text[i] != '_' || (text[i + 1] != 'x' && text[i + 1] != 'X') || text[i + 6] != '_') return std::nullopt;
  std::uint32_t unit = 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    const int digit = helpers::hex_digit_value(text[k]);
    if (digit < 0) return std::nullopt;
    unit = unit << 4 | static_cast<std::uint32_t>(digit);
  }
  return unit;
}

void append_run_text(std::string& out, pugi::xml_node t) {
  for (auto piece = t.first_child(); piece; piece = piece.next_sibling())
    if (piece.type() == pugi::node_pcdata || piece.type() == pugi::node_cdata) out += piece.value();
}

}  // namespace

std::string unescape_xstring(std::string_view text) {
  // Without an underscore there can be no escape, so the text is copied as it is.
  if (text.find('_') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto unit = escape_at(text, i);
    if (!unit) {
      out += text[i++];
      continue;
    }
    i += 7;
    std::uint32_t code = *unit;
    // A high surrogate combines with a low-surrogate escape right after it: _xD83D__xDE00_ gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (code >= 0xD800 && code <= 0xDBFF) {
      const auto low = escape_at(text, i);
      if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
        code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
        i += 7;
      } else {
        code = 0xFFFD;
      }
    } else if (code >= 0xDC00 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    append_utf8(out, code);
  }
  return out;
}

std::string escape_xstring_lookalikes(std::string_view text) {
  if (text.find("_x") == std::string_view::npos && text.find("_X") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size() + 14);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only the underscore is replaced; the rest is copied on the following steps, so _x0041_
    // becomes _x005F_x0041_, which unescapes back to _x0041_.
    if (escape_at(text, i)) {
      out += "_x005F_";
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string string_item_text(pugi::xml_node item) {
  std::string raw;
  for (auto child = item.first_child(); child; child = child.next_sibling()) {
    if (is_named(child, "t")) {
      append_run_text(raw, child);
    } else if (is_named(child, "r")) {
      if (const auto t = child_named(child, "t")) append_run_text(raw, t);
    }
  }
  std::string text = unescape_xstring(raw);
  if (!is_valid_utf8(text)) throw SheetError("a cell text is not valid UTF-8");
  return text;
}

}  // namespace kiosdeck::spreadsheet
