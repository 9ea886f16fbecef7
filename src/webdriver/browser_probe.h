#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kiosdeck::webdriver {

// Starts the driver, opens a headless browser session and reads its version; quits both.
// Nothing when any of it fails and the failure names no version.
std::optional<std::string> get_gchrome_version(const std::filesystem::path& driver,
                                               const std::optional<std::filesystem::path>& chrome_binary);

// The version in a driver's refusal: "Current browser version is <v> " (a space must follow).
std::optional<std::string> version_from_refusal(std::string_view message);

std::string user_agent_for(std::string_view chrome_version);

}  // namespace kiosdeck::webdriver
