#include "configs/app_config.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "prettylog/logger.h"

namespace kiosdeck::configs {
namespace {

constexpr const char* SECRET_KEYS[] = {"cipher_passphrase", "session_file_key", "log_cipher_passphrase"};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// UTF-8 to one byte per character; nullopt for a character above U+00FF or broken UTF-8.
std::optional<std::string> to_latin1(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size() && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
      out.push_back(static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F)));
      ++i;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> parse_hex_key(std::string_view text, size_t bytes) {
  if (text.size() != bytes * 2) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = hex_value(text[i]), lo = hex_value(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

ConfigLoad load_app_config(const std::filesystem::path& file) {
  ConfigLoad result;
  const auto& log = prettylog::root();
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return result;

  nlohmann::json settings;
  try {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("[Errno 13] Permission denied: '" + file.string() + "'");
    std::stringstream text;
    text << in.rdbuf();
    if (in.bad()) throw std::runtime_error("cannot read '" + file.string() + "'");
    settings = nlohmann::json::parse(text.str());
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

  if (auto it = settings.find("port"); it != settings.end() && it->is_number_integer()) {
    const auto port = it->get<long long>();
    if (port < 1 || port > 65535) {
      result.fatal = "config.json: \"port\" must be an integer from 1 to 65535, got " + std::to_string(port);
      return result;
    }
    result.config.port = static_cast<int>(port);
    log.debug("Set Config: port={}", port);
  }

  if (auto it = settings.find("cipher_passphrase"); it != settings.end()) {
    auto bytes = it->is_string() ? to_latin1(it->get<std::string>()) : std::nullopt;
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
