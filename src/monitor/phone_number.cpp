#include "monitor/phone_number.h"

namespace kiosdeck::monitor {
namespace {

// Shorter digit strings are more likely a code or a number in a name than a telephone number.
constexpr std::size_t kMinPhoneDigits = 8;
constexpr std::string_view kCountryPrefix = "62";

}  // namespace

std::optional<std::string> national_phone_number(std::string_view text) {
  std::string digits;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c == '+') {
      if (!digits.empty()) return std::nullopt;  // a plus sign only leads the number
    } else if (c != ' ' && c != '-' && c != '.' && c != '(' && c != ')') {
      return std::nullopt;
    }
  }
  if (digits.size() < kMinPhoneDigits) return std::nullopt;
  if (digits.starts_with(kCountryPrefix)) return "0" + digits.substr(kCountryPrefix.size());
  if (digits.starts_with('8')) return "0" + digits;
  return digits;
}

}  // namespace kiosdeck::monitor
