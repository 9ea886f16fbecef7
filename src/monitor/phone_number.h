#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kiosdeck::monitor {

// An Indonesian telephone number in one form whatever way it was typed: its digits, the country prefix
// 62 (with or without "+") and a missing trunk 0 both written as the leading 0, so "0812 3456 7890",
// "6281234567890", "+62 812-3456-7890" and "81234567890" all give "081234567890". nullopt for text
// that is not a telephone number: characters other than digits, spaces, "+", "-", "." and brackets,
// or fewer than eight digits.
std::optional<std::string> national_phone_number(std::string_view text);

}  // namespace kiosdeck::monitor
