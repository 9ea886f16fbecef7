#pragma once
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace kiosdeck::spreadsheet {

// The text of a string item, a shared string (<si>) or an inline string (<is>): its <t>, or the
// <t> of each of its runs (<r>) joined; phonetic hints (<rPh>) are not part of the text.
// Throws SheetError when the text is not valid UTF-8.
std::string string_item_text(pugi::xml_node item);

// Undoes the format's escape of characters XML cannot carry: "_xHHHH_" stands for the UTF-16
// code unit HHHH (so "_x000D_" is a carriage return and "_x005F_" a literal underscore). A lone
// surrogate becomes U+FFFD.
std::string unescape_xstring(std::string_view text);

// The reverse for texts whose own characters look like such an escape: the underscore that
// starts one is written as "_x005F_", so "ab_x0041_" reads back as itself, not as "abA".
std::string escape_xstring_lookalikes(std::string_view text);

}  // namespace kiosdeck::spreadsheet
