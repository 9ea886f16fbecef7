#include "pcookies/file_io.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <openssl/rand.h>

#include "encryption/hex.h"
#include "pcookies/errors.h"

namespace kiosdeck::pcookies {
namespace {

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

std::string errno_text(int error) { return std::strerror(error); }

[[noreturn]] void write_failed(const std::filesystem::path& file, std::string_view step, int error) {
  throw CookieFileWriteError(fmt::format("Cannot write {}: {} failed: {}", file.string(), step, errno_text(error)));
}

std::filesystem::path temp_name_for(const std::filesystem::path& target) {
  unsigned char random[8];
  if (RAND_bytes(random, sizeof random) != 1) throw CookieFileWriteError("Random source failed");
  std::filesystem::path temp = target;
  temp += ".tmp-" + encryption::hex_encode(std::string_view(reinterpret_cast<const char*>(random), sizeof random));
  return temp;
}

}  // namespace

void replace_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
  const std::filesystem::path temp = temp_name_for(target);
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (fd.get() < 0) write_failed(target, "create", errno);
  TempFileGuard guard(temp);

  while (!bytes.empty()) {
    const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      write_failed(target, "write", errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // The data must be on the disk before the rename is: otherwise a crash could leave the new name
  // pointing at an empty file. The folder itself is not synced; after a crash the old file is still
  // a whole, valid file.
  if (::fsync(fd.get()) != 0) write_failed(target, "fsync", errno);
  if (fd.close_now() != 0) write_failed(target, "close", errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) write_failed(target, "rename", errno);
  guard.release();
}

std::string read_file_limited(const std::filesystem::path& file, std::size_t max_bytes) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    const int error = errno;
    if (error == ENOENT) throw CookieFileNotFound(fmt::format("Cookie file {} does not exist", file.string()));
    throw CookieFileReadError(fmt::format("Cannot open cookie file {}: {}", file.string(), errno_text(error)));
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    throw CookieFileReadError(fmt::format("Cannot read cookie file {}: {}", file.string(), errno_text(errno)));
  }
  if (!S_ISREG(info.st_mode)) throw CookieFileReadError(fmt::format("{} is not a regular file", file.string()));
  if (static_cast<std::uint64_t>(info.st_size) > max_bytes) {
    throw CookieFileReadError(fmt::format("Cookie file {} is too large", file.string()));
  }

  std::string bytes;
  bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t got = 0;
  // The size can change between fstat and the reads only if someone rewrites the file in place;
  // the writer never does, and reading stops at the limit either way.
  for (;;) {
    if (got == bytes.size()) {
      if (bytes.size() >= max_bytes) break;
      bytes.resize(std::min(max_bytes, bytes.size() + 4096));
    }
    const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw CookieFileReadError(fmt::format("Cannot read cookie file {}: {}", file.string(), errno_text(errno)));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

}  // namespace kiosdeck::pcookies
