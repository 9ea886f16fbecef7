#include "platform/file_moves.h"

#include <cerrno>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kiosdeck::platform {
namespace {

// fsync of what `path` names (a file, or a folder opened read-only); the error number, 0 on success.
int sync_path(const std::filesystem::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return error;
}

std::filesystem::path folder_of(const std::filesystem::path& file) {
  return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

}  // namespace

void move_into_place(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (const int error = sync_path(from, O_RDONLY)) throw FileError(error, "fsync", from);
  if (::rename(from.c_str(), to.c_str()) != 0) throw FileError(errno, "rename", to);
  // Without this the rename itself may be lost in a crash, leaving the old file after all.
  if (const int error = sync_path(folder_of(to), O_RDONLY | O_DIRECTORY)) throw FileError(error, "fsync", folder_of(to));
}

std::size_t remove_files_named(const std::filesystem::path& folder,
                               const std::function<bool(std::string_view name)>& leftover) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  std::size_t removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || !leftover(name)) continue;
    const auto path = folder / std::string(name);
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::unlink(path.c_str()) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

}  // namespace kiosdeck::platform
