#pragma once
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace kiosdeck::spreadsheet {

// One XML part of a workbook, parsed in place: the document points into the bytes it owns, so
// it is neither copied nor moved. pugixml never fetches external entities and does not expand
// DOCTYPE entities, so a part cannot reach files or grow beyond its bytes.
class XmlPart {
 public:
  // Throws SheetError naming the part when the bytes are not well-formed XML or hold no element.
  XmlPart(std::string bytes, std::string_view part_name);
  XmlPart(const XmlPart&) = delete;
  XmlPart& operator=(const XmlPart&) = delete;

  pugi::xml_node root() const { return document_.document_element(); }

 private:
  std::string bytes_;
  pugi::xml_document document_;
};

// Element and attribute names without their namespace prefix: writers differ in the prefixes
// they choose ("x:c" and "c" are the same cell).
std::string_view local_name(const char* qualified);
bool is_named(pugi::xml_node node, std::string_view local);
// The first child element of that local name (an empty node when none).
pugi::xml_node child_named(pugi::xml_node parent, std::string_view local);
// The attribute of that exact name, else one of that local name carrying a prefix ("r:id").
pugi::xml_attribute attribute_named(pugi::xml_node node, std::string_view local);

}  // namespace kiosdeck::spreadsheet
