#pragma once
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kiosdeck::webhandlers {

// Where a static path leads inside the served folder.
struct StaticTarget {
  enum class Kind { file, forbidden, not_found, redirect };
  Kind kind = Kind::not_found;
  std::filesystem::path file;    // kind == file: the real (canonical) path
  std::filesystem::path lookup;  // kind == file: the requested path inside the folder, links not followed
  std::string location;        // kind == redirect: where to
};

// Resolves `relative` (the decoded route argument) inside `root_real` (a canonical folder).
// Anything that leaves the folder, lexically or through a symbolic link, is forbidden; so is
// anything that is not a regular file. A folder gives its `default_filename`, after a redirect
// to the path with a trailing slash when `request_path` (as sent) lacks one.
StaticTarget resolve_static_path(const std::filesystem::path& root_real, std::string_view relative,
                                 std::string_view request_path, std::string_view default_filename);

// A single byte range of a file of `size` bytes, from a Range header.
struct ByteRange {
  enum class Kind { whole, partial, unsatisfiable };
  Kind kind = Kind::whole;
  std::uint64_t first = 0;  // partial: inclusive bounds
  std::uint64_t last = 0;
};
// Only "bytes=" with one range is honoured; anything else serves the whole file.
ByteRange parse_byte_range(std::string_view header, std::uint64_t size);

// IMF-fixdate, "Sun, 06 Nov 1994 08:49:37 GMT".
std::string http_date(std::time_t when);
std::optional<std::time_t> parse_http_date(std::string_view text);

// True when an If-None-Match value names `etag` (weak comparison) or is "*".
bool etag_matches(std::string_view if_none_match, std::string_view etag);

}  // namespace kiosdeck::webhandlers
