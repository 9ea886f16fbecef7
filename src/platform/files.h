#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace kiosdeck::platform {

// A failed file operation: code() is the system's error, step() the call that failed ("create",
// "write", "fsync", "close", "rename", "open", "stat", "read").
class FileError : public std::system_error {
 public:
  FileError(int error, std::string step, const std::filesystem::path& file)
      : std::system_error(error, std::generic_category(), step + " " + file.string()), step_(std::move(step)) {}
  const std::string& step() const { return step_; }

 private:
  std::string step_;
};

// The marker between a file's name and the random part of the temporary file that
// replace_file_atomically() writes beside it: "<name>.tmp-<16 hex digits>".
inline constexpr std::string_view REPLACE_TEMP_MARKER = ".tmp-";

// Replaces `target` as a whole: the bytes go to a new file beside it (mode `mode`, a unique name),
// are flushed to the disk, and the new file is renamed over `target`. A reader that opens `target`
// at any moment gets the old bytes or the new ones, never a mix; after a crash `target` holds one
// of the two (and a temporary file may be left behind). Throws FileError; on failure no temporary
// file is left behind.
// On Windows the file is written through to the disk and moved over `target` with MoveFileEx;
// `mode` has no Windows form and the file takes its folder's access rules.
void replace_file_atomically(const std::filesystem::path& target, std::string_view bytes, unsigned mode = 0600);

// The whole regular file, read through one open file. Throws FileError: ENOENT when it does not
// exist, EISDIR or EINVAL when it is a folder or not a regular file, EFBIG when it is larger than
// `max_bytes`, or the system's error of the open, stat or read.
std::string read_file_bounded(const std::filesystem::path& file, std::size_t max_bytes);

// What tells one version of a file from another without reading it.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;       // modification time, nanoseconds since the epoch
  std::int64_t mtime_seconds = 0;  // the same, whole seconds
  bool regular = false;
};

// Follows links; nothing when the path cannot be examined.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

// Sets the permission bits (for example 0755); false when the system refuses. On Windows only the
// owner's write bit counts, as the read-only attribute.
bool set_file_mode(const std::filesystem::path& path, unsigned mode);

// A new, empty folder of a unique name "<prefix>XXXXXX" in `parent` (mode 0700); nothing when it
// cannot be made.
std::optional<std::filesystem::path> make_unique_folder(const std::filesystem::path& parent, std::string_view prefix);

// A new, empty file of a unique name "<prefix>XXXXXX<suffix>" in `folder`, mode 0600, removed with
// the object.
class TempFile {
 public:
  // Throws std::system_error when the file cannot be created.
  TempFile(const std::filesystem::path& folder, std::string_view prefix, std::string_view suffix);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace kiosdeck::platform
