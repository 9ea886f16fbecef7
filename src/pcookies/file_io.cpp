/*
 * Adapts the platform file helpers to session files, turning each platform::FileError into one of
 * the cookie error types with a message that names the file. Writes go through the platform's
 * atomic replacement with mode 0600. Reads are bounded by a byte limit, and the errno value in the
 * caught error, or failing that the failed step, decides which exception and message the caller
 * gets.
 */
#include "pcookies/file_io.h"

#include <cerrno>

#include <fmt/format.h>

#include "pcookies/errors.h"
#include "platform/files.h"

namespace kiosdeck::pcookies {

void replace_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
  try {
    platform::replace_file_atomically(target, bytes, 0600);
  } catch (const platform::FileError& e) {
    throw CookieFileWriteError(
        fmt::format("Cannot write {}: {} failed: {}", target.string(), e.step(), e.code().message()));
  }
}

std::string read_file_limited(const std::filesystem::path& file, std::size_t max_bytes) {
  try {
    return platform::read_file_bounded(file, max_bytes);
  } catch (const platform::FileError& e) {
    const int error = e.code().value();
    // A missing file gets its own type so that callers can tell it apart from a file that exists
    // but fails to read.
    if (error == ENOENT) throw CookieFileNotFound(fmt::format("Cookie file {} does not exist", file.string()));
    // The platform reports a directory or another non-regular file with one of these two codes.
    if (error == EISDIR || error == EINVAL) throw CookieFileReadError(fmt::format("{} is not a regular file", file.string()));
    if (error == EFBIG) throw CookieFileReadError(fmt::format("Cookie file {} is too large", file.string()));
    // The step name separates a failure to open the file from a failure while reading it.
    if (e.step() == "open")
      throw CookieFileReadError(fmt::format("Cannot open cookie file {}: {}", file.string(), e.code().message()));
    throw CookieFileReadError(fmt::format("Cannot read cookie file {}: {}", file.string(), e.code().message()));
  }
}

}  // namespace kiosdeck::pcookies
