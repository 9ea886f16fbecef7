#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kiosdeck::monitor {

// A telephone number in one form whatever way a seller or a marketplace typed it. Indonesian numbers
// become their national form, a trunk 0 and the subscriber's digits: "0812-3456-7890",
// "+62 812 3456 7890", "+62 (0)812.3456.7890", "0062 812 3456 7890", "6281234567890" and
// "81234567890" all give "081234567890". A number of another country, written with "+" or "00",
// becomes "+" and its digits, so it never meets an Indonesian one. nullopt for text that is not a
// telephone number: characters other than digits, spaces, "+", "-", "." and brackets, a "+" that does
// not lead, or fewer than eight digits.
std::optional<std::string> national_phone_number(std::string_view text);

}  // namespace kiosdeck::monitor
