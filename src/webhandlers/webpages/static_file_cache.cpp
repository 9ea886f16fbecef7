#include "webhandlers/webpages/static_file_cache.h"

#include <sys/stat.h>

namespace kiosdeck::webhandlers {

std::optional<CachedFile> StaticFileCache::identify(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  CachedFile file;
  file.device = static_cast<std::uint64_t>(info.st_dev);
  file.inode = static_cast<std::uint64_t>(info.st_ino);
  file.size = static_cast<std::uint64_t>(info.st_size);
  file.mtime_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  file.mtime_seconds = info.st_mtim.tv_sec;
  if (!S_ISREG(info.st_mode)) file.size = ~std::uint64_t{0};  // never equal to a cached regular file
  return file;
}

std::shared_ptr<const CachedFile> StaticFileCache::find(const std::string& key) const {
  std::shared_ptr<const CachedFile> file;
  {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    ages_.splice(ages_.begin(), ages_, it->second.age);
    file = it->second.file;
  }
  const auto now = identify(file->lookup);
  if (!now || now->device != file->device || now->inode != file->inode || now->size != file->size ||
      now->mtime_ns != file->mtime_ns) {
    return nullptr;
  }
  return file;
}

void StaticFileCache::store(const std::string& key, std::shared_ptr<const CachedFile> file) {
  const std::uint64_t cost = file->content ? file->content->size() : 0;
  std::lock_guard lock(mutex_);
  if (auto it = entries_.find(key); it != entries_.end()) {
    bytes_ -= it->second.file->content ? it->second.file->content->size() : 0;
    ages_.erase(it->second.age);
    entries_.erase(it);
  }
  while (!ages_.empty() && (entries_.size() >= MAX_ENTRIES || bytes_ + cost > MAX_TOTAL_BYTES)) {
    const auto oldest = entries_.find(ages_.back());
    bytes_ -= oldest->second.file->content ? oldest->second.file->content->size() : 0;
    entries_.erase(oldest);
    ages_.pop_back();
  }
  if (cost > MAX_TOTAL_BYTES) return;
  ages_.push_front(key);
  entries_.emplace(key, Slot{std::move(file), ages_.begin()});
  bytes_ += cost;
}

}  // namespace kiosdeck::webhandlers
