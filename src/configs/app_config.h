#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace kiosdeck::configs {

// What config.json sets. Absent keys stay nullopt: the modules' defaults apply.
struct AppConfig {
  int port = 9915;
  std::optional<std::string> cipher_passphrase;      // bytes, one per character
  std::optional<std::string> session_file_key;       // 16 raw bytes
  std::optional<std::string> log_cipher_passphrase;  // 32 raw bytes
};

// The outcome of reading config.json: the settings, or a fatal problem that must stop the
// program before it binds anything (a malformed key would silently lose stored passwords).
struct ConfigLoad {
  AppConfig config;
  std::optional<std::string> fatal;  // one line naming the key and its expected form
};

// Reads `file` (missing: defaults, no record). Unreadable or invalid JSON: WARNING
// "Error load config: ..." and defaults. Logs the settings read, never the cipher keys.
ConfigLoad load_app_config(const std::filesystem::path& file);

// Hex text to bytes; nullopt unless exactly `bytes` bytes of hexadecimal digits.
std::optional<std::string> parse_hex_key(std::string_view text, size_t bytes);

}  // namespace kiosdeck::configs
