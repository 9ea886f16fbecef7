#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "pcookies/errors.h"
#include "pcookies/object_stream.h"
#include "pcookies/session_cipher.h"

namespace kiosdeck::pcookies {

struct SessionFileOptions {
  std::optional<std::string> key;                // 16 raw bytes; default: session_file_key()
  std::size_t chunk_bytes = kDefaultChunkBytes;  // a positive multiple of 16
  std::optional<std::string> iv;                 // 16 bytes, only to make a file reproducible; default: random
};

// Largest session file read_cookies accepts. Browsers keep at most a few hundred cookies of up to 4 KB
// per site, so a real session stays well under a megabyte; several bot threads reading files at once
// must not be able to take more than a few times this each.
inline constexpr std::size_t kMaxSessionFileBytes = 4u << 20;

// The session file key (config.json `session_file_key`, 32 hex digits), default
// 3c91a7e05b28d64f0e7a19c2b85d36f4. Set once at start-up, before any other thread starts; read-only
// afterwards, hence unguarded. Throws std::invalid_argument unless key_bytes is 16 bytes.
void set_session_file_key(std::string key_bytes);
const std::string& session_file_key();

// Writes the cookies to file, replacing it as a whole (see replace_file_atomically); writers of one
// file in this process take turns (FileWriteLock). Throws CookieFileWriteError.
void save_cookies(const std::filesystem::path& file, const CookieList& cookies,
                  const SessionFileOptions& options = {});

// Throws CookieFileNotFound, CookieFileNotValidFormat ("Cookie file is not valid format") or
// CookieFileReadError; all derive from CookieFileError.
CookieList read_cookies(const std::filesystem::path& file, const SessionFileOptions& options = {});

}  // namespace kiosdeck::pcookies
