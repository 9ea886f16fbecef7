#include "platform/file_moves.h"

#include <string>
#include <thread>

#include "platform/windows_support.h"

namespace kiosdeck::platform {

// MoveFileEx with write-through returns once the rename is on the disk; the file's bytes are
// flushed first, so after a crash `to` is the old file or the whole new one. A reader holding `to`
// open without delete sharing makes the replace fail for a moment: it is tried again briefly.
void move_into_place(const std::filesystem::path& from, const std::filesystem::path& to) {
  {
    const HANDLE file = ::CreateFileW(from.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw FileError(windows::errno_of(::GetLastError()), "fsync", from);
    const bool flushed = ::FlushFileBuffers(file) != 0;
    const DWORD error = ::GetLastError();
    ::CloseHandle(file);
    if (!flushed) throw FileError(windows::errno_of(error), "fsync", from);
  }
  for (int attempt = 0;; ++attempt) {
    if (::MoveFileExW(from.wstring().c_str(), to.wstring().c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return;
    const DWORD error = ::GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt == 20)
      throw FileError(windows::errno_of(error), "rename", to);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::size_t remove_files_named(const std::filesystem::path& folder,
                               const std::function<bool(std::string_view name)>& leftover) {
  std::size_t removed = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = windows::narrow(it->path().filename().wstring());
    if (!leftover(name)) continue;
    std::error_code status_error;
    if (!it->is_regular_file(status_error) || it->is_symlink(status_error)) continue;
    if (::DeleteFileW(it->path().wstring().c_str())) ++removed;
  }
  return removed;
}

}  // namespace kiosdeck::platform
