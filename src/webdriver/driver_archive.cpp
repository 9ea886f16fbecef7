#include "webdriver/driver_archive.h"

#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <zip.h>

#include "platform/executables.h"
#include "platform/files.h"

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
  for (const auto& part : std::filesystem::path(name)) {
    if (part == "..") return false;
  }
  return true;
}

using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

// The archive, open, when it is consistent and every entry name is safe; else nothing.
ZipHandle open_safe(const std::filesystem::path& archive) {
  int error = 0;
  ZipHandle zip(zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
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
    std::filesystem::create_directories(target.parent_path(), ec);
    std::unique_ptr<zip_file_t, ZipFileCloser> entry(zip_fopen_index(zip.get(), index, 0));
    if (!entry) return false;
    // Written beside the target and renamed over it, so a running driver's file is replaced whole.
    const auto partial = target.string() + ".partial";
    {
      std::ofstream out(partial, std::ios::binary | std::ios::trunc);
      if (!out) return false;
      zip_int64_t n = 0;
      while ((n = zip_fread(entry.get(), buffer.data(), buffer.size())) > 0) out.write(buffer.data(), n);
      if (n < 0 || !out.flush()) {
        std::filesystem::remove(partial, ec);
        return false;
      }
    }
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    unsigned mode = 0755;
    if (zip_file_get_external_attributes(zip.get(), index, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX &&
        (attributes >> 16) != 0)
      mode = ((attributes >> 16) & 0777) | 0600;
    // Archives made without Unix modes would leave the driver unusable.
    if (target.filename() == platform::DRIVER_FILE_NAME) mode |= 0111;
    platform::set_file_mode(partial, mode);
    std::filesystem::rename(partial, target, ec);
    if (ec) {
      std::filesystem::remove(partial, ec);
      return false;
    }
  }
  zip.reset();
  std::error_code ec;
  return std::filesystem::remove(archive, ec) && !ec;
}

}  // namespace kiosdeck::webdriver
