#include "monitor/session_ownership.h"

#include <algorithm>
#include <vector>
#include <string>

#include "helpers/ascii.h"
#include "monitor/phone_number.h"

namespace kiosdeck::monitor {

bool session_belongs_to(std::span<const std::string> login_key, std::string_view username) {
  // The check lower-cases the account's texts byte by byte; the user name is folded the same way.
  const std::string lower = helpers::ascii_lower(username);
  if (std::any_of(login_key.begin(), login_key.end(), [&](const std::string& text) { return text == lower; })) return true;
  // A telephone number is one number however it was typed (0812-…, +62 (0)812…, 0062 812…, 812…).
  // E-mail addresses and user names are no telephone numbers, so they only ever match as texts above.
  const auto phone = national_phone_number(username);
  if (!phone) return false;
  return std::any_of(login_key.begin(), login_key.end(),
                     [&](const std::string& text) { return national_phone_number(text) == phone; });
}

bool session_belongs_to(const nlohmann::ordered_json& login_key, std::string_view username) {
  if (!login_key.is_array()) return false;
  std::vector<std::string> texts;
  for (const auto& item : login_key)
    if (item.is_string()) texts.push_back(item.get<std::string>());
  return session_belongs_to(std::span<const std::string>(texts), username);
}

}  // namespace kiosdeck::monitor
