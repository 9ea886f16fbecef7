/*
 * Parses one workbook XML part in place and offers lookups of elements and attributes that ignore
 * namespace prefixes. The constructor keeps the bytes as a member and lets pugixml parse them
 * where they lie. It refuses a part with too many '<' bytes before any parsing is done.
 */
#include "spreadsheet/xml_part.h"

#include <algorithm>

#include <fmt/format.h>

#include "spreadsheet/read_limits.h"
#include "spreadsheet/sheet_error.h"

namespace kiosdeck::spreadsheet {

XmlPart::XmlPart(std::string bytes, std::string_view part_name) : bytes_(std::move(bytes)) {
  // Counts every '<', including those in comments or CDATA, so the count is an upper bound on
  // tags: exactly MAX_XML_MARKUP passes, one more throws.
  if (static_cast<std::size_t>(std::count(bytes_.begin(), bytes_.end(), '<')) > MAX_XML_MARKUP)
    throw SheetError(fmt::format("{} holds more than {} tags", printable_name(part_name), MAX_XML_MARKUP));
  // Whitespace-only text is dropped between elements but kept as the sole content of one:
  // a cell text of a single blank is a value.
  const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata_single;
  const auto result = document_.load_buffer_inplace(bytes_.data(), bytes_.size(), options);
  if (!result) throw SheetError(fmt::format("{} is not well-formed XML: {} at offset {}", printable_name(part_name), result.description(), result.offset));
  // Catches a part that parses but holds no element, such as one with only a comment.
  if (!document_.document_element()) throw SheetError(fmt::format("{} holds no element", printable_name(part_name)));
}

std::string_view local_name(const char* qualified) {
  const std::string_view name(qualified);
  // Takes what follows the last colon: "x:c" gives "c", and "c" stays "c".
  const auto colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool is_named(pugi::xml_node node, std::string_view local) {
  return node.type() == pugi::node_element && local_name(node.name()) == local;
}

pugi::xml_node child_named(pugi::xml_node parent, std::string_view local) {
  for (auto child = parent.first_child(); child; child = child.next_sibling())
    if (is_named(child, local)) return child;
  // Lookups on a missing parent also return empty nodes, so chained calls such as those for
  // bookViews need no checks between them.
  return {};
}

pugi::xml_attribute attribute_named(pugi::xml_node node, std::string_view local) {
  // An exact match returns at once; otherwise the first prefixed match is kept. For "id", the name
  // "r:id" has ':' at index 1 and "id" after it.
  pugi::xml_attribute prefixed;
  for (auto attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
    const std::string_view name(attribute.name());
    if (name == local) return attribute;
    if (!prefixed && name.size() > local.size() && name[name.size() - local.size() - 1] == ':' &&
        name.substr(name.size() - local.size()) == local)
      prefixed = attribute;
  }
  return prefixed;
}

}  // namespace kiosdeck::spreadsheet
