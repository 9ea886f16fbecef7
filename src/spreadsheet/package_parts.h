#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiosdeck::ziparchive {
class ZipArchive;
}  // namespace kiosdeck::ziparchive

namespace kiosdeck::spreadsheet {

// One relationship of a package part: which part (Target) plays which role (Type) for it.
struct Relationship {
  std::string id;
  std::string type;
  std::string target;  // resolved to a part name of the archive; empty for external targets
};

// The relationships of `part` ("" for the package itself), from its .rels part; empty when the
// part has none. Throws SheetError for a .rels part that is broken XML.
std::vector<Relationship> read_relationships(ziparchive::ZipArchive& archive, std::string_view part);

// The first relationship whose type names this role ("officeDocument", "sharedStrings"...).
// Transitional and strict files spell the type's namespace differently but end alike.
const Relationship* find_by_role(const std::vector<Relationship>& relationships, std::string_view role);
const Relationship* find_by_id(const std::vector<Relationship>& relationships, std::string_view id);
bool has_role(const Relationship& relationship, std::string_view role);

// `target` as written in the .rels part of `source_part`, as a part name of the archive: relative
// to the source part's folder unless it starts with '/', with "." and ".." steps resolved.
// Nothing for a target that climbs above the package root.
std::optional<std::string> resolve_target(std::string_view source_part, std::string_view target);

}  // namespace kiosdeck::spreadsheet
