#include "webdriver/driver_archive.h"

#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <zip.h>

#include "platform/executables.h"
#include "platform/file_moves.h"
#include "platform/files.h"
#include "platform/path_text.h"

namespace kiosdeck::webdriver {
namespace {

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// An entry name is safe when it is relative and no component climbs out of the folder.
bool is_safe_entry(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos) return false;
#ifdef _WIN32
  // A drive ("C:x") or an alternate data stream ("a:b") would leave the folder or hide a file.
  if (name.find(':') != std::string_view::npos) return false;
#endif
  for (const auto& part : std::filesystem::path(name)) {
    if (part == "..") return false;
  }
  return true;
}

using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

// The archive, open, when it is consistent and every entry name is safe; else nothing.
ZipHandle open_safe(const std::filesystem::path& archive) {
  int error = 0;
  ZipHandle zip(zip_open(platform::path_text(archive).c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!zip) return nullptr;
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  if (count < 0) return nullptr;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(zip.get(), static_cast<zip_uint64_t>(i), 0);
    if (!name || !is_safe_entry(name)) return nullptr;
  }
  return zip;
}

// "top/" when every entry's name begins with that one folder, else empty.
std::string common_top_folder(zip_t* zip, zip_int64_t count) {
  std::string top;
  for (zip_int64_t i = 0; i < count; ++i) {
    const std::string_view name = zip_get_name(zip, static_cast<zip_uint64_t>(i), 0);
    const auto slash = name.find('/');
    if (slash == std::string_view::npos || slash == 0) return {};
    const auto folder = name.substr(0, slash + 1);
    if (top.empty()) top = folder;
    if (folder != top) return {};
  }
  return top;
}

// Writes one entry at `target`: into a file of its own beside it, created 0600 so that nobody
// else can open it for writing before its mode is final, then renamed over `target`, so a driver
// that is running keeps its own file and the next start gets the new one whole.
bool unpack_entry(zip_t* zip, zip_uint64_t index, const std::filesystem::path& target, std::vector<char>& buffer) {
  std::error_code ec;
  const auto parent = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  std::filesystem::create_directories(parent, ec);
  std::unique_ptr<zip_file_t, ZipFileCloser> entry(zip_fopen_index(zip, index, 0));
  if (!entry) return false;
  try {
    platform::TempFile partial(parent, target.filename().string() + std::string(UNPACK_TEMP_MARKER), "");
    {
      std::ofstream out(partial.path(), std::ios::binary | std::ios::trunc);
      if (!out) return false;
      zip_int64_t n = 0;
      while ((n = zip_fread(entry.get(), buffer.data(), buffer.size())) > 0) out.write(buffer.data(), n);
      if (n < 0 || !out.flush()) return false;
    }
    const unsigned mode = target.filename() == platform::DRIVER_FILE_NAME ? 0755 : 0644;
    if (!platform::set_file_mode(partial.path(), mode)) return false;
    platform::move_into_place(partial.path(), target);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

bool driver_archive_is_safe(const std::filesystem::path& archive) { return open_safe(archive) != nullptr; }

bool unpack_driver_archive(const std::filesystem::path& archive, const std::filesystem::path& folder) {
  auto zip = open_safe(archive);
  if (!zip) return false;
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  const std::string top = common_top_folder(zip.get(), count);

  std::vector<char> buffer(64 * 1024);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const std::string name = std::string(zip_get_name(zip.get(), index, 0)).substr(top.size());
    if (name.empty()) continue;  // the top folder itself
    const auto target = folder / name;
    std::error_code ec;
    if (name.back() == '/') {
      std::filesystem::create_directories(target, ec);
      if (ec) return false;
      continue;
    }
    if (!unpack_entry(zip.get(), index, target, buffer)) return false;
  }
  zip.reset();
  std::error_code ec;
  return std::filesystem::remove(archive, ec) && !ec;
}

void finish_pending_update(const std::filesystem::path& archive, const std::filesystem::path& folder) {
  const std::string archive_name = archive.filename().string();
  platform::remove_files_named(folder, [&archive_name](std::string_view name) {
    const bool download = name.starts_with(archive_name) && name.substr(archive_name.size()).starts_with(DOWNLOAD_TEMP_MARKER);
    return download || name.find(UNPACK_TEMP_MARKER) != std::string_view::npos;
  });
  std::error_code ec;
  if (!std::filesystem::exists(archive, ec)) return;
  // Only a verified archive is ever given this name, but one that does not open (a disk that lost
  // its end, an older program's unverified download) would be tried, and fail, at every start.
  if (!driver_archive_is_safe(archive)) {
    std::filesystem::remove(archive, ec);
    return;
  }
  unpack_driver_archive(archive, folder);
}

}  // namespace kiosdeck::webdriver
