#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/profile.h"

namespace kiosdeck::webhandlers {

// Which profiles one auto-login request names.
struct AutoLoginSelection {
  enum class Kind { all, unlogin, ids };
  Kind kind = Kind::ids;
  // Kind::ids: the id texts in the order given, each once (the first occurrence kept).
  std::vector<std::string> ids;
};

// The path item split at commas, empty parts and repeats dropped. Any part "all" selects every
// profile; else any part "unlogin" the profiles not logged in; else the ids. Nothing when no part
// is left.
std::optional<AutoLoginSelection> parse_auto_login_item(std::string_view item);

// The selected rows in ascending Id order (IsActive plays no part); reads the Profiles table.
std::vector<database::Profile> select_auto_login_rows(const AutoLoginSelection& selection);

// What the "not found" answer names: "all", "unlogin", or the ids as ['12', '15'].
std::string selection_placeholder(const AutoLoginSelection& selection);

// The job's opening line for `count` selected rows.
std::string auto_login_opening_text(const AutoLoginSelection& selection, std::size_t count);

}  // namespace kiosdeck::webhandlers
