/*
 * Trims the typed text, folds A to Z to lower case and returns the matching entry of MARKETPLACES,
 * or nothing.
 */
#include "spreadsheet/marketplace_name.h"

#include "helpers/ascii.h"
#include "helpers/text.h"

namespace kiosdeck::spreadsheet {

std::optional<std::string> canonical_marketplace(std::string_view typed) {
  const std::string folded = helpers::ascii_lower(helpers::trim_whitespace(typed));
  for (const auto name : MARKETPLACES)
    if (folded == name) return std::string(name);
  return std::nullopt;
}

}  // namespace kiosdeck::spreadsheet
