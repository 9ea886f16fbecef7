/*
 * Turns the auto-login path item into a selection, and the selection into profile rows and the
 * texts the answer and the job show. parse_auto_login_item splits and deduplicates the item.
 * select_auto_login_rows loads all profiles and filters them by kind, matching id texts to integer
 * keys. selection_placeholder and auto_login_opening_text only format.
 */
#include "webhandlers/webapi/auto_login_selection.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <set>

#include <fmt/format.h>

#include "database/profile_model.h"

namespace kiosdeck::webhandlers {
namespace {

// A digit text as the integer key it compares equal to ("007" is 7); nothing when out of range.
std::optional<std::int64_t> as_key(std::string_view text) {
  std::int64_t key = 0;
  // from_chars must consume the whole text: "12a" stops at 'a', so end falls short and nothing is
  // returned, while "99999999999999999999" gives result_out_of_range.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), key);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return key;
}

bool not_logged_in(const database::Profile& profile) {
  // Loggenin may hold an integer, a real or a text. Only a numeric zero counts as not logged in,
  // so 0 and 0.0 match while a text never does.
  if (const auto* number = std::get_if<std::int64_t>(&profile.Loggenin)) return *number == 0;
  if (const auto* real = std::get_if<double>(&profile.Loggenin)) return *real == 0;
  return false;  // a text is no number
}

}  // namespace

std::optional<AutoLoginSelection> parse_auto_login_item(std::string_view item) {
  std::vector<std::string> parts;
  while (true) {
    const auto comma = item.find(',');
    const std::string part(item.substr(0, comma));
    // Splitting "12,,12,15," yields parts 12 and 15: the empty pieces and the second 12 are
    // dropped.
    if (!part.empty() && std::find(parts.begin(), parts.end(), part) == parts.end()) parts.push_back(part);
    if (comma == std::string_view::npos) break;
    item.remove_prefix(comma + 1);
  }
  if (parts.empty()) return std::nullopt;

  AutoLoginSelection selection;
  // "all" wins over "unlogin" wherever it appears: "5,unlogin,all" selects every profile and the
  // ids are discarded.
  if (std::find(parts.begin(), parts.end(), "all") != parts.end())
    selection.kind = AutoLoginSelection::Kind::all;
  else if (std::find(parts.begin(), parts.end(), "unlogin") != parts.end())
    selection.kind = AutoLoginSelection::Kind::unlogin;
  else
    selection.ids = std::move(parts);
  return selection;
}

std::vector<database::Profile> select_auto_login_rows(const AutoLoginSelection& selection) {
  std::vector<database::Profile> rows = database::ProfileModel::all();
  if (selection.kind == AutoLoginSelection::Kind::all) return rows;
  if (selection.kind == AutoLoginSelection::Kind::unlogin) {
    std::erase_if(rows, [](const database::Profile& row) { return !not_logged_in(row); });
    return rows;
  }
  std::set<std::int64_t> keys;
  for (const auto& id : selection.ids)
    if (auto key = as_key(id)) keys.insert(*key);
  std::erase_if(rows, [&](const database::Profile& row) { return !keys.contains(row.Id); });
  return rows;
}

std::string selection_placeholder(const AutoLoginSelection& selection) {
  switch (selection.kind) {
    case AutoLoginSelection::Kind::all:
      return "all";
    case AutoLoginSelection::Kind::unlogin:
      return "unlogin";
    case AutoLoginSelection::Kind::ids:
      break;
  }
  std::vector<std::string> quoted;
  for (const auto& id : selection.ids) quoted.push_back("'" + id + "'");
  return "[" + fmt::format("{}", fmt::join(quoted, ", ")) + "]";
}

std::string auto_login_opening_text(const AutoLoginSelection& selection, std::size_t count) {
  switch (selection.kind) {
    case AutoLoginSelection::Kind::all:
      return fmt::format("Persiapan Auto Login: Semua profile ({} Profile)", count);
    case AutoLoginSelection::Kind::unlogin:
      return fmt::format("Persiapan Auto Login: Profile yang belum login ({} Profile)", count);
    case AutoLoginSelection::Kind::ids:
      break;
  }
  return fmt::format("Persiapan Auto Login: {} Profile", count);
}

}  // namespace kiosdeck::webhandlers
