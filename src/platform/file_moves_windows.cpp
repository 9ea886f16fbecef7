#include "platform/file_moves.h"

#include <string>
#include <thread>

#include "platform/windows_support.h"

namespace kiosdeck::platform {

// The file's bytes are flushed first and the rename returns once it is on the disk (see
// replace_by_rename), so after a crash `to` is the old file or the whole new one.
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
  if (const DWORD error = windows::replace_by_rename(from.wstring(), to.wstring()))
    throw FileError(windows::errno_of(error), "rename", to);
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
