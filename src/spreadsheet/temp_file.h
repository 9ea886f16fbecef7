#pragma once
#include <filesystem>
#include <string_view>

namespace kiosdeck::spreadsheet {

// A new, empty file of a unique name in `folder`, removed with the object: the writer library
// can only write workbooks to a named file.
class TempFile {
 public:
  // Throws std::system_error when the file cannot be created.
  TempFile(const std::filesystem::path& folder, std::string_view suffix);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace kiosdeck::spreadsheet
