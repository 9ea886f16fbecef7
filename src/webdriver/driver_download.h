#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "httpclient/http_session.h"

namespace kiosdeck::webdriver {

// A driver archive that could not be downloaded or did not pass verification; the file is gone.
class DownloadError : public std::runtime_error {
 public:
  // transfer: the bytes did not arrive or could not be written; verification: they arrived but
  // nothing vouches for them, or they differ from what the source published.
  enum class Kind { transfer, verification };
  explicit DownloadError(const std::string& what, Kind kind = Kind::transfer) : std::runtime_error(what), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

inline constexpr std::size_t DOWNLOAD_CHUNK_BYTES = 1024;
inline constexpr int PROGRESS_BAR_WIDTH = 50;

// How far a download is: bytes written so far, and the total when the answer named it.
struct DownloadProgress {
  std::uint64_t received = 0;
  std::optional<std::uint64_t> total;
};
// Called as the download goes on: at every 5 % step with a known total, every 256 KiB without.
using ProgressHook = std::function<void(const DownloadProgress&)>;

// The console's bar, redrawn in place: "\r[" + `done` "=" + (50 - `done`) blanks + "]", `done` being
// the integer part of 50 x received / total (never beyond the bar).
std::string progress_bar(std::uint64_t received, std::uint64_t total);

// The MD5 digest (Base64 of its 16 bytes) that the storage publishes for the object it answers
// with, in its "x-goog-hash" headers ("md5=<Base64>", beside "crc32c=..."; one header per digest
// or several in one, comma-separated). Nothing when it gives none.
std::optional<std::string> published_md5(const httpclient::Response& head);

// Downloads `url` into `file` (an existing file is overwritten) through `session` and checks the
// bytes against the digest the storage publishes with its answer. Prints "Downloading <name>" to
// `console` and, when the answer has a content-length, the bar after each 1024-byte chunk and then
// an empty line, "Success download." and an empty line. On any failure (no answer, a status other
// than 200, a body cut short, no published digest, a digest that differs) the file is deleted and
// DownloadError thrown: nothing unverified stays.
void download_verified(httpclient::HttpSession& session, const std::string& url, const std::filesystem::path& file,
                       std::string_view name, std::ostream& console, const ProgressHook& progress);

}  // namespace kiosdeck::webdriver
