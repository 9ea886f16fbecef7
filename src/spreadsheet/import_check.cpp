/*
 * Turns an uploaded sheet into rows ready to import and rows refused with a reason. Each non-blank
 * row runs through the field checks in column order, which may rewrite fields into their stored
 * form. A row passing them all is then tested against earlier passing rows for the same shop, a
 * key that relies on the marketplace already being in stored form.
 */
#include "spreadsheet/import_check.h"

#include <optional>
#include <unordered_map>

#include <fmt/format.h>

#include "encryption/text_bytes.h"
#include "helpers/ascii.h"
#include "helpers/text.h"
#include "spreadsheet/marketplace_name.h"
#include "spreadsheet/proxy_column.h"

namespace kiosdeck::spreadsheet {
namespace {

// A check puts one field into its stored form and answers why the row cannot be imported, or
// nothing. One entry per column that has a rule, in column order: a further column brings its
// own entry.
using FieldCheck = std::optional<std::string> (*)(ProfileTexts& texts);

std::optional<std::string> check_name(ProfileTexts& texts) {
  texts.name = helpers::trim_whitespace(texts.name);
  return std::nullopt;
}

std::optional<std::string> check_marketplace(ProfileTexts& texts) {
  if (helpers::trim_whitespace(texts.type).empty()) return "Marketplace kosong.";
  const auto canonical = canonical_marketplace(texts.type);
  if (!canonical) return "Marketplace tidak dikenal; isi Shopee, Bukalapak atau Tokopedia.";
  // Storing the canonical form lets shop_key treat "Shopee" and " shopee" as one shop.
  texts.type = *canonical;
  return std::nullopt;
}

std::optional<std::string> check_username(ProfileTexts& texts) {
  texts.username = helpers::trim_whitespace(texts.username);
  if (texts.username.empty()) return "Username kosong.";
  return std::nullopt;
}

std::optional<std::string> check_password(ProfileTexts& texts) {
  // The cipher keeps one byte per character: a character such as € has no place in it.
  if (!texts.password.empty() && !encryption::utf8_to_latin1(texts.password))
    return std::string(UNCIPHERABLE_PASSWORD);
  return std::nullopt;
}

std::optional<std::string> check_proxy(ProfileTexts& texts) {
  if (auto problem = proxy_cell_problem(texts.proxy)) return "Proxy: " + *problem;
  return std::nullopt;
}

constexpr FieldCheck FIELD_CHECKS[] = {&check_name, &check_marketplace, &check_username, &check_password, &check_proxy};

// The password is compared untrimmed, so a cell of only spaces keeps the row from being blank.
bool is_blank(const ProfileTexts& texts) {
  return helpers::trim_whitespace(texts.name).empty() && helpers::trim_whitespace(texts.type).empty() &&
         helpers::trim_whitespace(texts.username).empty() && texts.password.empty() &&
         helpers::trim_whitespace(texts.proxy).empty();
}

}  // namespace

std::string shop_key(std::string_view marketplace, std::string_view username) {
  // Only the user name is trimmed and folded here: the marketplace must already be in stored form.
  return fmt::format("{}\n{}", marketplace, helpers::ascii_lower(helpers::trim_whitespace(username)));
}

CheckedSheet check_profile_sheet(std::string_view xlsx_bytes) {
  ProfileRows sheet = read_profile_rows(xlsx_bytes);
  CheckedSheet result;
  std::unordered_map<std::string, std::uint32_t> first_row_of_shop;
  for (auto& [index, texts] : sheet.filled) {
    if (is_blank(texts)) continue;
    // An index of 0 gives row 2, the first row below the header.
    const auto row = static_cast<std::uint32_t>(index + 2);
    std::string reasons;
    for (const FieldCheck check : FIELD_CHECKS) {
      // Every failing check adds its reason, joined by a space, so a row with several bad cells
      // reports all of them.
      if (auto reason = check(texts)) reasons += (reasons.empty() ? "" : " ") + *reason;
    }
    if (reasons.empty()) {
      // Only rows that passed every check claim a shop, and try_emplace keeps the first claimant:
      // if rows 3 and 7 name the same shop, row 7 is refused citing row 3.
      const auto [earlier, fresh] = first_row_of_shop.try_emplace(shop_key(texts.type, texts.username), row);
      if (!fresh) reasons = fmt::format("Toko yang sama (marketplace dan username) sudah ada di baris {}.", earlier->second);
    }
    if (reasons.empty())
      result.rows.push_back({row, std::move(texts)});
    else
      result.errors.push_back({row, std::move(reasons)});
  }
  return result;
}

}  // namespace kiosdeck::spreadsheet
