/*
 * Implements the same file helpers on Windows with Win32 handles. FileHandle closes a handle once,
 * whether through close_now or its destructor, and TempFileGuard deletes the temporary file until
 * a successful move releases it. random_hex supplies the random parts of every generated name.
 * Win32 error codes pass through windows::errno_of, so FileError carries errno values as on POSIX.
 */
#include "platform/files.h"

#include <algorithm>
#include <thread>

// windows.h first: the headers below rely on its types.
#include "platform/windows_support.h"

#include <bcrypt.h>

namespace kiosdeck::platform {
namespace {

// INVALID_HANDLE_VALUE means no handle; close_now returns true when nothing was open and resets
// the handle, so the destructor does not close it a second time.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() { close_now(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  bool close_now() {
    if (!valid()) return true;
    const bool closed = ::CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

// Removes the temporary file unless the move consumed it.
class TempFileGuard {
 public:
  explicit TempFileGuard(std::filesystem::path path) : path_(std::move(path)) {}
  ~TempFileGuard() {
    if (!released_) ::DeleteFileW(path_.wstring().c_str());
  }
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  void release() { released_ = true; }

 private:
  std::filesystem::path path_;
  bool released_ = false;
};

// Draws at most 16 random bytes, two hex digits each: 8 bytes give the 16 digits of a replace
// name, 3 give 6 digits, as many as the XXXXXX of the POSIX names. A failing generator is reported
// as EIO for a "create" step on for_file.
std::string random_hex(std::size_t bytes_wanted, const std::filesystem::path& for_file) {
  unsigned char random[16];
  bytes_wanted = std::min(bytes_wanted, sizeof random);
  if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, random, static_cast<ULONG>(bytes_wanted),
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
    throw FileError(EIO, "create", for_file);
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < bytes_wanted; ++i) {
    hex += digits[random[i] >> 4];
    hex += digits[random[i] & 0x0f];
  }
  return hex;
}

// Readers share delete access, so a replace of the file never waits for them.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::int64_t unix_nanoseconds(const FILETIME& time) {
  // FILETIME counts 100 ns steps from 1601-01-01; the epoch is 11644473600 s later.
  const std::uint64_t ticks = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return (static_cast<std::int64_t>(ticks) - 116444736000000000LL) * 100;
}

}  // namespace

// Windows has no mode bits: the file gets the folder's inherited access, which for the program's
// own folders (under the user's profile) is the user's alone. `mode` is accepted for the shared
// interface.
void replace_file_atomically(const std::filesystem::path& target, std::string_view bytes, unsigned) {
  std::filesystem::path temp = target;
  temp += std::string(REPLACE_TEMP_MARKER) + random_hex(8, target);
  // Write-through: every write reaches the disk before it returns, and the flush below covers what
  // the disk's own cache holds.
  FileHandle file(::CreateFileW(temp.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr));
  // With share mode 0 and CREATE_NEW the open fails if the name exists, and no one else can open
  // the file while it is written; the guard exists only once the open has succeeded.
  if (!file.valid()) throw FileError(windows::errno_of(::GetLastError()), "create", target);
  TempFileGuard guard(temp);
  while (!bytes.empty()) {
    // WriteFile takes a DWORD count, so writes go in chunks of at most 1 << 30 bytes, and a 3 GiB
    // buffer takes three calls; each call advances only by the bytes it reports written.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 30));
    DWORD written = 0;
    if (!::WriteFile(file.get(), bytes.data(), chunk, &written, nullptr))
      throw FileError(windows::errno_of(::GetLastError()), "write", target);
    bytes.remove_prefix(written);
  }
  if (!::FlushFileBuffers(file.get())) throw FileError(windows::errno_of(::GetLastError()), "fsync", target);
  // A failing close is reported before the move, as it can carry a delayed write error.
  if (!file.close_now()) throw FileError(windows::errno_of(::GetLastError()), "close", target);
  // A nonzero result is the Win32 error of the move and is thrown as a "rename" failure.
  if (const DWORD error = windows::replace_by_rename(temp.wstring(), target.wstring()))
    throw FileError(windows::errno_of(error), "rename", target);
  guard.release();
}

std::string read_file_bounded(const std::filesystem::path& file, std::size_t max_bytes) {
  // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a folder, so a folder reaches the EISDIR
  // check below instead of failing to open.
  FileHandle handle(::CreateFileW(file.wstring().c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid()) throw FileError(windows::errno_of(::GetLastError()), "open", file);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle.get(), &info))
    throw FileError(windows::errno_of(::GetLastError()), "stat", file);
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) throw FileError(EISDIR, "open", file);
  // Only disk files pass; a pipe or character device gives EINVAL.
  if (::GetFileType(handle.get()) != FILE_TYPE_DISK) throw FileError(EINVAL, "open", file);
  const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (size > max_bytes) throw FileError(EFBIG, "read", file);

  std::string bytes;
  bytes.resize(static_cast<std::size_t>(size));
  std::size_t got = 0;
  // Same growth as on POSIX: the stat size first, then steps of 4096 up to max_bytes.
  for (;;) {
    if (got == bytes.size()) {
      if (bytes.size() >= max_bytes) break;
      bytes.resize(std::min(max_bytes, bytes.size() + 4096));
    }
    DWORD n = 0;
    // ReadFile also takes a DWORD count, so each read is capped at 1 << 30 bytes.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - got, 1 << 30));
    if (!::ReadFile(handle.get(), bytes.data() + got, chunk, &n, nullptr))
      throw FileError(windows::errno_of(::GetLastError()), "read", file);
    // A successful ReadFile that returns 0 bytes means end of file.
    if (n == 0) break;
    got += n;
  }
  bytes.resize(got);
  return bytes;
}

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
  // Asks only for attribute access, and backup semantics let folders open too; any failure gives
  // no identity.
  FileHandle handle(::CreateFileW(path.wstring().c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid()) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle.get(), &info)) return std::nullopt;
  FileIdentity identity;
  // The volume serial number and the file index fill the roles of device and inode.
  identity.device = info.dwVolumeSerialNumber;
  identity.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  identity.mtime_ns = unix_nanoseconds(info.ftLastWriteTime);
  // Integer division truncates toward zero, so 1500000000 ns gives 1 s, and times before 1970
  // round up toward zero.
  identity.mtime_seconds = identity.mtime_ns / 1'000'000'000;
  identity.regular = !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  return identity;
}

// Of the permission bits only the owner's write bit has a Windows form: the read-only attribute.
bool set_file_mode(const std::filesystem::path& path, unsigned mode) {
  const std::wstring name = path.wstring();
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  // Mode 0644 has bit 0200 and clears the read-only attribute, while 0444 sets it; all other
  // attribute bits are kept.
  const DWORD wanted = (mode & 0200) ? (attributes & ~FILE_ATTRIBUTE_READONLY) : (attributes | FILE_ATTRIBUTE_READONLY);
  // No system call is made when the attribute already matches.
  return wanted == attributes || ::SetFileAttributesW(name.c_str(), wanted) != 0;
}

// Tries up to 100 names of the prefix plus 6 hex digits; only a name that already exists leads to
// another try, and any other error or 100 taken names give nothing. A null security descriptor
// leaves the folder with inherited access rather than 0700.
std::optional<std::filesystem::path> make_unique_folder(const std::filesystem::path& parent, std::string_view prefix) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = parent / std::string(prefix);
    candidate += random_hex(3, parent);
    if (::CreateDirectoryW(candidate.wstring().c_str(), nullptr)) return candidate;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return std::nullopt;
  }
  return std::nullopt;
}

// Tries up to 100 names of the prefix, 6 hex digits and the suffix with CREATE_NEW; a taken name
// leads to another try, any other error throws, and 100 taken names throw EEXIST.
TempFile::TempFile(const std::filesystem::path& folder, std::string_view prefix, std::string_view suffix) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = folder / std::string(prefix);
    candidate += random_hex(3, folder) + std::string(suffix);
    const HANDLE file = ::CreateFileW(candidate.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      ::CloseHandle(file);
      // The handle is already closed here, and the empty file stays until the destructor removes
      // it.
      path_ = candidate;
      return;
    }
    if (::GetLastError() != ERROR_FILE_EXISTS)
      throw std::system_error(windows::errno_of(::GetLastError()), std::generic_category(),
                              "cannot create a temporary file in " + folder.string());
  }
  throw std::system_error(EEXIST, std::generic_category(), "cannot create a temporary file in " + folder.string());
}

TempFile::~TempFile() {
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

}  // namespace kiosdeck::platform
