#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kiosdeck::webdriver {

struct ChromeOptions {
  std::vector<std::string> arguments;
  std::optional<std::filesystem::path> binary;
  std::vector<std::string> exclude_switches;
  std::optional<bool> use_automation_extension;
  nlohmann::ordered_json extra_options = nlohmann::ordered_json::object();  // further goog:chromeOptions keys
};

// The session capabilities for Chrome. Chrome refuses to start as root without --no-sandbox,
// so that switch is added exactly when this process runs as root.
nlohmann::ordered_json chrome_capabilities(const ChromeOptions& options);

}  // namespace kiosdeck::webdriver
