#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace kiosdeck::pcookies {

// Replaces target as a whole: the bytes go to a new file beside it (mode 0600, a unique name), are
// flushed to the disk, and the new file is renamed over target. A reader that opens target at any
// moment gets the old bytes or the new ones, never a mix; after a crash target holds one of the two.
// Throws CookieFileWriteError; no temporary file is left behind on failure.
void replace_file_atomically(const std::filesystem::path& target, std::string_view bytes);

// The whole file. Throws CookieFileNotFound when it does not exist and CookieFileReadError when it
// cannot be read or is larger than max_bytes.
std::string read_file_limited(const std::filesystem::path& file, std::size_t max_bytes);

}  // namespace kiosdeck::pcookies
