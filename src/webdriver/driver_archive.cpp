#include "webdriver/driver_archive.h"

#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "platform/executables.h"
#include "platform/file_moves.h"
#include "platform/files.h"
#include "ziparchive/zip_archive.h"
#include "ziparchive/zip_error.h"

namespace kiosdeck::webdriver {
namespace {

using ziparchive::ZipArchive;

// The archive, open, when it is consistent and every entry lands inside the folder; else nothing.
std::optional<ZipArchive> open_safe(const std::filesystem::path& archive) {
  try {
    auto zip = ZipArchive::open_file(archive);
    if (!zip.entries_stay_inside()) return std::nullopt;
    return zip;
  } catch (const ziparchive::ZipError&) {
    return std::nullopt;
  }
}

// "top/" when every entry's name begins with that one folder, else empty.
std::string common_top_folder(const ZipArchive& zip) {
  std::string top;
  for (std::size_t i = 0, count = zip.entry_count(); i < count; ++i) {
    const std::string_view name = zip.entry_name(i);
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
bool unpack_entry(ZipArchive& zip, std::size_t index, const std::filesystem::path& target) {
  std::error_code ec;
  const auto parent = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  std::filesystem::create_directories(parent, ec);
  try {
    platform::TempFile partial(parent, target.filename().string() + std::string(UNPACK_TEMP_MARKER), "");
    {
      std::ofstream out(partial.path(), std::ios::binary | std::ios::trunc);
      if (!out) return false;
      zip.unpack(index, [&out](std::string_view chunk) { out.write(chunk.data(), static_cast<std::streamsize>(chunk.size())); });
      if (!out.flush()) return false;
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

bool driver_archive_is_safe(const std::filesystem::path& archive) { return open_safe(archive).has_value(); }

bool unpack_driver_archive(const std::filesystem::path& archive, const std::filesystem::path& folder) {
  auto zip = open_safe(archive);
  if (!zip) return false;
  const std::string top = common_top_folder(*zip);

  for (std::size_t index = 0, count = zip->entry_count(); index < count; ++index) {
    const std::string name = std::string(zip->entry_name(index)).substr(top.size());
    if (name.empty()) continue;  // the top folder itself
    const auto target = folder / name;
    std::error_code ec;
    if (name.back() == '/') {
      std::filesystem::create_directories(target, ec);
      if (ec) return false;
      continue;
    }
    if (!unpack_entry(*zip, index, target)) return false;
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
