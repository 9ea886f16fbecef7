/*
 * Reads the relationship parts of a zip-based package and turns their targets into archive part
 * names. read_relationships finds a part's .rels file in the _rels folder beside it, parses it and
 * resolves each internal target against the part's folder. The finders then pick a relationship by
 * role suffix or by id.
 */
#include "spreadsheet/package_parts.h"

#include <fmt/format.h>

#include "spreadsheet/sheet_error.h"
#include "spreadsheet/xml_part.h"
#include "ziparchive/zip_archive.h"

namespace kiosdeck::spreadsheet {
namespace {

std::string_view folder_of(std::string_view part) {
  const auto slash = part.rfind('/');
  // The folder keeps its trailing slash: "xl/workbook.xml" gives "xl/", and a name without a slash
  // gives the empty folder.
  return slash == std::string_view::npos ? std::string_view{} : part.substr(0, slash + 1);
}

std::string rels_part_of(std::string_view part) {
  const std::string_view folder = folder_of(part);
  // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and the package itself ("") gives
  // "_rels/.rels".
  return fmt::format("{}_rels/{}.rels", folder, part.substr(folder.size()));
}

}  // namespace

std::optional<std::string> resolve_target(std::string_view source_part, std::string_view target) {
  if (target.empty()) return std::nullopt;
  std::string path;
  if (!target.empty() && (target.front() == '/' || target.front() == '\\')) {
    path = std::string(target.substr(1));
  } else {
    path = fmt::format("{}{}", folder_of(source_part), target);
  }
  for (char& c : path)
    if (c == '\\') c = '/';

  // From "xl/worksheets/sheet1.xml", "../media/a.png" becomes "xl/worksheets/../media/a.png" and
  // resolves to "xl/media/a.png".
  std::vector<std::string_view> steps;
  std::string_view rest(path);
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string_view step = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    if (step.empty() || step == ".") continue;
    if (step == "..") {
      // A ".." with no step left to remove would leave the package, so the target is refused.
      if (steps.empty()) return std::nullopt;
      steps.pop_back();
      continue;
    }
    steps.push_back(step);
  }
  std::string resolved;
  for (const auto step : steps) {
    if (!resolved.empty()) resolved += '/';
    resolved += step;
  }
  if (resolved.empty()) return std::nullopt;
  return resolved;
}

std::vector<Relationship> read_relationships(ziparchive::ZipArchive& archive, std::string_view part) {
  const std::string rels_name = rels_part_of(part);
  auto bytes = archive.read(rels_name);
  // A part with no .rels file simply has no relationships.
  if (!bytes) return {};
  const XmlPart rels(std::move(*bytes), rels_name);

  std::vector<Relationship> relationships;
  for (auto node = rels.root().first_child(); node; node = node.next_sibling()) {
    if (!is_named(node, "Relationship")) continue;
    Relationship relationship;
    relationship.id = node.attribute("Id").value();
    relationship.type = node.attribute("Type").value();
    const std::string_view mode = node.attribute("TargetMode").value();
    if (mode != "External") {
      // External targets, and ones that climb above the root, leave target empty while the
      // relationship is still listed.
      if (auto target = resolve_target(part, node.attribute("Target").value())) relationship.target = std::move(*target);
    }
    relationships.push_back(std::move(relationship));
  }
  return relationships;
}

bool has_role(const Relationship& relationship, std::string_view role) {
  const std::string_view type(relationship.type);
  // The character before the role must be '/', so "sharedStrings" matches
  // ".../relationships/sharedStrings" but not a type that merely ends in those letters.
  return type.size() > role.size() && type.substr(type.size() - role.size()) == role &&
         type[type.size() - role.size() - 1] == '/';
}

const Relationship* find_by_role(const std::vector<Relationship>& relationships, std::string_view role) {
  for (const auto& relationship : relationships)
    if (has_role(relationship, role)) return &relationship;
  return nullptr;
}

const Relationship* find_by_id(const std::vector<Relationship>& relationships, std::string_view id) {
  for (const auto& relationship : relationships)
    if (relationship.id == id) return &relationship;
  return nullptr;
}

}  // namespace kiosdeck::spreadsheet
