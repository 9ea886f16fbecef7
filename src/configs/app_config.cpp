/*
 * Reads config.json into a ConfigLoad. A missing, unreadable or unparsable file returns the result
 * untouched, while a non-object or a bad known key sets fatal at the first failure. Secrets are
 * masked before the settings are logged, and each present key is then checked and converted in
 * turn.
 */
#include "configs/app_config.h"

#include <cstddef>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "encryption/hex.h"
#include "encryption/text_bytes.h"
#include "platform/files.h"
#include "prettylog/logger.h"

namespace kiosdeck::configs {
namespace {

// Keys whose values are replaced by "***" in the logged copy of the settings.
constexpr const char* SECRET_KEYS[] = {"cipher_passphrase", "session_file_key", "log_cipher_passphrase"};
// Four settings; anything near this size is not a configuration of this program.
constexpr std::size_t MAX_CONFIG_BYTES = std::size_t{1} << 20;

}  // namespace

// Accepts the text only when it decodes as hex to exactly `bytes` bytes; for example, 34 digits
// give 17 bytes and nullopt when 16 are required.
std::optional<std::string> parse_hex_key(std::string_view text, size_t bytes) {
  auto decoded = encryption::hex_decode(text);
  if (!decoded || decoded->size() != bytes) return std::nullopt;
  return decoded;
}

ConfigLoad load_app_config(const std::filesystem::path& file) {
  ConfigLoad result;
  const auto& log = prettylog::root();
  std::error_code ec;
  // A missing file, or one whose existence cannot be checked (ec set, false returned), is not an
  // error.
  if (!std::filesystem::exists(file, ec)) return result;

  nlohmann::json settings;
  try {
    std::string text;
    try {
      text = platform::read_file_bounded(file, MAX_CONFIG_BYTES);
    } catch (const platform::FileError& e) {
      throw std::runtime_error(fmt::format("[Errno {}] {}: '{}'", e.code().value(), e.code().message(), file.string()));
    }
    settings = nlohmann::json::parse(text);
  } catch (const std::exception& e) {
    log.warning("Error load config: {}", e.what());
    return result;
  }

  if (!settings.is_object()) {
    result.fatal = "config.json must hold a JSON object with the keys port, cipher_passphrase, session_file_key "
                   "and log_cipher_passphrase";
    return result;
  }

  nlohmann::json shown = settings;
  for (const char* key : SECRET_KEYS)
    if (shown.contains(key)) shown[key] = "***";
  log.debug("Load config: {}", shown.dump());

  // A port that is absent or not an integer, such as "8080" written as a string, is ignored
  // silently, and result.config.port keeps its prior value.
  if (auto it = settings.find("port"); it != settings.end() && it->is_number_integer()) {
    const auto port = it->get<long long>();
    // Checked on long long before narrowing, so 70000 is refused rather than wrapped.
    if (port < 1 || port > 65535) {
      result.fatal = "config.json: \"port\" must be an integer from 1 to 65535, got " + std::to_string(port);
      return result;
    }
    result.config.port = static_cast<int>(port);
    log.debug("Set Config: port={}", port);
  }

  if (auto it = settings.find("cipher_passphrase"); it != settings.end()) {
    // Anything that is not a string, any text utf8_to_latin1 rejects, and an empty result all lead
    // to the same fatal message.
    auto bytes = it->is_string() ? encryption::utf8_to_latin1(it->get<std::string>()) : std::nullopt;
    if (!bytes || bytes->empty()) {
      result.fatal = "config.json: \"cipher_passphrase\" must be a non-empty text of characters U+0000 to U+00FF";
      return result;
    }
    result.config.cipher_passphrase = bytes;
  }
  if (auto it = settings.find("session_file_key"); it != settings.end()) {
    auto bytes = it->is_string() ? parse_hex_key(it->get<std::string>(), 16) : std::nullopt;
    if (!bytes) {
      result.fatal = "config.json: \"session_file_key\" must be a text of 32 hexadecimal digits (16 bytes)";
      return result;
    }
    result.config.session_file_key = bytes;
  }
  if (auto it = settings.find("log_cipher_passphrase"); it != settings.end()) {
    auto bytes = it->is_string() ? parse_hex_key(it->get<std::string>(), 32) : std::nullopt;
    if (!bytes) {
      result.fatal = "config.json: \"log_cipher_passphrase\" must be a text of 64 hexadecimal digits (32 bytes)";
      return result;
    }
    result.config.log_cipher_passphrase = bytes;
  }
  return result;
}

}  // namespace kiosdeck::configs
