#pragma once
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace kiosdeck::webhandlers {

// What the static handler knows of one file: where the path led and the file's identity. Small
// files keep their bytes too.
struct CachedFile {
  std::filesystem::path real;    // canonical, inside the folder
  std::filesystem::path lookup;  // the path as requested (links not followed): what a hit stat()s
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::time_t mtime_seconds = 0;
  std::string etag;
  std::string last_modified;
  std::shared_ptr<const std::string> content;  // null when the file is too big to keep
};

// Remembers resolved static paths so a repeated request costs one stat() instead of a path
// resolution and a read: an entry is used only while a stat of the same path still shows the same
// file (device, inode, size and modification time), so a changed file or a re-pointed link is
// resolved and read again. Used from the worker threads.
class StaticFileCache {
 public:
  static constexpr std::uint64_t MAX_FILE_BYTES = 1U << 20;
  static constexpr std::uint64_t MAX_TOTAL_BYTES = 64U << 20;
  static constexpr std::size_t MAX_ENTRIES = 4096;

  // The entry for `key` when its lookup path still leads to the very file it describes.
  std::shared_ptr<const CachedFile> find(const std::string& key) const;
  void store(const std::string& key, std::shared_ptr<const CachedFile> file);

  // Identity of the file `path` leads to (following links); nothing when it cannot be stat'ed.
  static std::optional<CachedFile> identify(const std::filesystem::path& path);

 private:
  struct Slot {
    std::shared_ptr<const CachedFile> file;
    std::list<std::string>::iterator age;
  };
  // Guards entries_, ages_ and bytes_. A leaf lock held for a lookup or an insert, never across
  // file access.
  mutable std::mutex mutex_;
  mutable std::list<std::string> ages_;  // most recently used first
  std::unordered_map<std::string, Slot> entries_;
  std::uint64_t bytes_ = 0;
};

}  // namespace kiosdeck::webhandlers
