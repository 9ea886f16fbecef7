#include "spreadsheet/temp_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace kiosdeck::spreadsheet {

TempFile::TempFile(const std::filesystem::path& folder, std::string_view suffix) {
  std::string pattern = (folder / "kiosdeck-").string() + "XXXXXX" + std::string(suffix);
  // mkstemps creates the file with mode 0600, so no other user reads the profiles meanwhile.
  const int fd = mkstemps(pattern.data(), static_cast<int>(suffix.size()));
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot create a temporary file in " + folder.string());
  ::close(fd);
  path_ = pattern;
}

TempFile::~TempFile() {
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

}  // namespace kiosdeck::spreadsheet
