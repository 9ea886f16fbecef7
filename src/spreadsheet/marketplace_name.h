#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kiosdeck::spreadsheet {

// The marketplaces as the Profiles table stores them.
inline constexpr std::array<std::string_view, 3> MARKETPLACES = {"shopee", "bukalapak", "tokopedia"};

// The stored form of a marketplace a person typed into a sheet: "Shopee", " TOKOPEDIA " and
// "shopee" are one marketplace. Nothing for any other text, the empty one included.
std::optional<std::string> canonical_marketplace(std::string_view typed);

}  // namespace kiosdeck::spreadsheet
