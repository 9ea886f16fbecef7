/*
 * Keeps resolved static files in a map bounded by entry count and total kept bytes, with a recency
 * list for least-recently-used eviction. find moves a hit to the front under the lock. It then
 * stats the entry's lookup path outside the lock and rejects the hit if the file has changed.
 * store replaces any old entry for the key and evicts from the back of the list until the new
 * entry fits.
 */
#include "webhandlers/webpages/static_file_cache.h"

#include "platform/files.h"

namespace kiosdeck::webhandlers {

std::optional<CachedFile> StaticFileCache::identify(const std::filesystem::path& path) {
  const auto identity = platform::file_identity(path);
  if (!identity) return std::nullopt;
  CachedFile file;
  file.device = identity->device;
  file.inode = identity->inode;
  file.size = identity->regular ? identity->size : ~std::uint64_t{0};  // never equal to a cached regular file
  file.mtime_ns = identity->mtime_ns;
  file.mtime_seconds = static_cast<std::time_t>(identity->mtime_seconds);
  return file;
}

std::shared_ptr<const CachedFile> StaticFileCache::find(const std::string& key) const {
  std::shared_ptr<const CachedFile> file;
  {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    // A hit counts as use even if the stat below rejects it, which is why ages_ is mutable.
    ages_.splice(ages_.begin(), ages_, it->second.age);
    file = it->second.file;
  }
  // The stat runs without the lock, so file access never holds up other workers.
  const auto now = identify(file->lookup);
  if (!now || now->device != file->device || now->inode != file->inode || now->size != file->size ||
      now->mtime_ns != file->mtime_ns) {
    // A stale entry is left in place, and the next store for its key replaces it.
    return nullptr;
  }
  return file;
}

void StaticFileCache::store(const std::string& key, std::shared_ptr<const CachedFile> file) {
  // Only kept content counts towards the byte budget, so an entry without content costs nothing.
  const std::uint64_t cost = file->content ? file->content->size() : 0;
  std::lock_guard lock(mutex_);
  if (auto it = entries_.find(key); it != entries_.end()) {
    bytes_ -= it->second.file->content ? it->second.file->content->size() : 0;
    ages_.erase(it->second.age);
    entries_.erase(it);
  }
  // Evicts the oldest keys until there is room for one more entry and its bytes.
  while (!ages_.empty() && (entries_.size() >= MAX_ENTRIES || bytes_ + cost > MAX_TOTAL_BYTES)) {
    const auto oldest = entries_.find(ages_.back());
    bytes_ -= oldest->second.file->content ? oldest->second.file->content->size() : 0;
    entries_.erase(oldest);
    ages_.pop_back();
  }
  // A file bigger than the whole budget is not kept.
  if (cost > MAX_TOTAL_BYTES) return;
  ages_.push_front(key);
  entries_.emplace(key, Slot{std::move(file), ages_.begin()});
  bytes_ += cost;
}

}  // namespace kiosdeck::webhandlers
