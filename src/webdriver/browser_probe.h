#pragma once
#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <optional>
#include <string>
#include <string_view>

namespace kiosdeck::webdriver {

// How a probe may be cut short, and where its browser keeps its profile.
struct ProbeControl {
  // Set (for example by Ctrl+C) to end the probe: its session is quit, or its driver with the
  // browser ended while the session is still being opened, and ProbeCanceled is thrown.
  const std::atomic<bool>* cancel = nullptr;
  // When given, the browser's profile lies in a fresh folder under it, removed afterwards.
  std::optional<std::filesystem::path> scratch_parent;
};

class ProbeCanceled : public std::runtime_error {
 public:
  ProbeCanceled() : std::runtime_error("browser probe canceled") {}
};

// Starts the driver, opens a headless browser session and reads its version; quits both.
// Nothing when any of it fails and the failure names no version.
std::optional<std::string> get_gchrome_version(const std::filesystem::path& driver,
                                               const std::optional<std::filesystem::path>& chrome_binary,
                                               const ProbeControl& control = {});

// The version in a driver's refusal: "Current browser version is <v> " (a space must follow).
std::optional<std::string> version_from_refusal(std::string_view message);

std::string user_agent_for(std::string_view chrome_version);

}  // namespace kiosdeck::webdriver
