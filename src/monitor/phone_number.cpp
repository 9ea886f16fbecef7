#include "monitor/phone_number.h"

namespace kiosdeck::monitor {
namespace {

// Shorter digit strings are more likely a code or a number in a name than a telephone number.
constexpr std::size_t kMinPhoneDigits = 8;
constexpr std::string_view kCountryCode = "62";
// Dialled from Indonesia before a country code, in place of "+".
constexpr std::string_view kInternationalPrefix = "00";
// A no-break space, as numbers copied from a chat or a web page carry between their groups.
constexpr std::string_view kNoBreakSpace = "\xC2\xA0";

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '-' || c == '.' || c == '(' || c == ')'; }

}  // namespace

std::optional<std::string> national_phone_number(std::string_view text) {
  std::string digits;
  bool international = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c == '+') {
      if (!digits.empty() || international) return std::nullopt;  // a plus sign only leads the number
      international = true;
    } else if (text.substr(i).starts_with(kNoBreakSpace)) {
      ++i;
    } else if (!is_separator(c)) {
      return std::nullopt;
    }
  }
  if (digits.size() < kMinPhoneDigits) return std::nullopt;

  std::string_view rest = digits;
  if (!international && rest.starts_with(kInternationalPrefix)) {
    rest.remove_prefix(kInternationalPrefix.size());
    international = true;
  }
  // Without "+" or "00", a leading 62 is still the country code: sellers copy numbers from
  // marketplaces that write them so.
  if (rest.starts_with(kCountryCode)) {
    rest.remove_prefix(kCountryCode.size());
    // "+62 (0)812…": the trunk 0 written after the country code.
    if (rest.starts_with('0')) rest.remove_prefix(1);
    return "0" + std::string(rest);
  }
  if (international) return "+" + std::string(rest);
  if (rest.starts_with('8')) return "0" + std::string(rest);
  return std::string(rest);
}

}  // namespace kiosdeck::monitor
