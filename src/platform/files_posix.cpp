/*
 * Implements the file helpers on POSIX systems with raw descriptors. replace_file_atomically
 * builds a random name beside the target and writes through a UniqueFd that closes on every exit.
 * A TempFileGuard unlinks that temporary file until a successful rename releases it, and the steps
 * must run in the order write, fsync, close, rename. The other functions map onto open, fstat and
 * read, then stat, chmod, mkdtemp and mkstemps.
 */
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kiosdeck::platform {
namespace {

// Owns one descriptor, where a negative value means none, so the destructor skips a descriptor
// that close_now already closed.
class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  // Closes now so that a failing close (delayed write errors) can be reported.
  int close_now() {
    const int rc = ::close(fd_);
    // Set to -1 even when close fails, so the destructor never closes the same number a second
    // time.
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

// Removes the temporary file unless the rename consumed it.
class TempFileGuard {
 public:
  explicit TempFileGuard(std::filesystem::path path) : path_(std::move(path)) {}
  ~TempFileGuard() {
    if (!released_) ::unlink(path_.c_str());
  }
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  void release() { released_ = true; }

 private:
  std::filesystem::path path_;
  bool released_ = false;
};

// Appends the marker and 16 lowercase hex digits to the target's path, two digits per random byte,
// for example byte 0x3c gives "3c". getrandom may fill fewer bytes than asked or be interrupted,
// so the loop asks again until all 8 are filled, and any other failure is a "create" error for the
// target.
std::filesystem::path temp_name_for(const std::filesystem::path& target) {
  unsigned char random[8];
  std::size_t got = 0;
  while (got < sizeof random) {
    const ssize_t n = ::getrandom(random + got, sizeof random - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileError(errno, "create", target);
    }
    got += static_cast<std::size_t>(n);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string suffix(REPLACE_TEMP_MARKER);
  for (unsigned char byte : random) {
    suffix += digits[byte >> 4];
    suffix += digits[byte & 0x0f];
  }
  std::filesystem::path temp = target;
  temp += suffix;
  return temp;
}

}  // namespace

void replace_file_atomically(const std::filesystem::path& target, std::string_view bytes, unsigned mode) {
  const std::filesystem::path temp = temp_name_for(target);
  // O_EXCL makes the open fail rather than reuse a file that already has this name, and the guard
  // is made only after it succeeds, so a failed create never unlinks another file.
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode)));
  if (fd.get() < 0) throw FileError(errno, "create", target);
  TempFileGuard guard(temp);

  while (!bytes.empty()) {
    // write may take fewer bytes than asked, so the loop drops what was written and retries the
    // rest, and an empty `bytes` skips the loop and leaves an empty file.
    const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileError(errno, "write", target);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // The data must be on the disk before the rename is: otherwise a crash could leave the new name
  // pointing at an empty file. The folder itself is not synced; after a crash the old file is still
  // a whole, valid file.
  if (::fsync(fd.get()) != 0) throw FileError(errno, "fsync", target);
  // close can report a delayed write error, so it is checked before the rename makes the new bytes
  // visible under the target's name.
  if (fd.close_now() != 0) throw FileError(errno, "close", target);
  if (::rename(temp.c_str(), target.c_str()) != 0) throw FileError(errno, "rename", target);
  // Released only after the rename succeeded, so any throw above unlinks the temporary file.
  guard.release();
}

std::string read_file_bounded(const std::filesystem::path& file, std::size_t max_bytes) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throw FileError(errno, "open", file);
  struct stat info {};
  // Type and size are taken from the descriptor already open, so the checks and the reads concern
  // the same file even if the path is replaced meanwhile.
  if (::fstat(fd.get(), &info) != 0) throw FileError(errno, "stat", file);
  if (S_ISDIR(info.st_mode)) throw FileError(EISDIR, "open", file);
  if (!S_ISREG(info.st_mode)) throw FileError(EINVAL, "open", file);
  // With max_bytes 1000, a 1001-byte file throws EFBIG before any read, while a 1000-byte file
  // passes.
  if (static_cast<std::uint64_t>(info.st_size) > max_bytes) throw FileError(EFBIG, "read", file);

  std::string bytes;
  bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t got = 0;
  // The size can change between fstat and the reads only if someone rewrites the file in place;
  // reading stops at the limit either way.
  for (;;) {
    // The buffer starts at the stat size and then grows by 4096 up to max_bytes to pick up bytes
    // added since; with size 100 and limit 5000, 100 bytes are read, the buffer grows to 4096, the
    // next read returns 0 and the result is cut back to 100.
    if (got == bytes.size()) {
      if (bytes.size() >= max_bytes) break;
      bytes.resize(std::min(max_bytes, bytes.size() + 4096));
    }
    const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileError(errno, "read", file);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  FileIdentity identity;
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.inode = static_cast<std::uint64_t>(info.st_ino);
  identity.size = static_cast<std::uint64_t>(info.st_size);
  // For example 5 s and 250 ns give 5000000250.
  identity.mtime_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  identity.mtime_seconds = info.st_mtim.tv_sec;
  identity.regular = S_ISREG(info.st_mode);
  return identity;
}

bool set_file_mode(const std::filesystem::path& path, unsigned mode) {
  return ::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

std::optional<std::filesystem::path> make_unique_folder(const std::filesystem::path& parent, std::string_view prefix) {
  // mkdtemp replaces the six trailing X characters in place and creates the folder with mode 0700,
  // so pattern then holds the final name.
  std::string pattern = (parent / prefix).string() + "XXXXXX";
  if (!::mkdtemp(pattern.data())) return std::nullopt;
  return std::filesystem::path(pattern);
}

TempFile::TempFile(const std::filesystem::path& folder, std::string_view prefix, std::string_view suffix) {
  std::string pattern = (folder / prefix).string() + "XXXXXX" + std::string(suffix);
  // The suffix length tells mkstemps which six characters before the suffix to replace; the file
  // is created with mode 0600.
  const int fd = ::mkstemps(pattern.data(), static_cast<int>(suffix.size()));
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot create a temporary file in " + folder.string());
  ::close(fd);
  path_ = pattern;
}

TempFile::~TempFile() {
  std::error_code ignored;
  // Errors are ignored, so the destructor never throws, and a file that is already gone is no
  // failure.
  std::filesystem::remove(path_, ignored);
}

}  // namespace kiosdeck::platform
