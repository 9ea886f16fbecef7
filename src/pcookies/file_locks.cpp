#include "pcookies/file_locks.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace kiosdeck::pcookies {

struct FileWriteLock::Entry {
  std::mutex file_mutex;  // held by the one writer of this file; guards the file's replacement
  std::size_t users = 0;  // holders and waiters; guarded by the registry mutex
};

namespace {

// The process-wide table of per-file writer locks. An entry lives while someone holds or waits for
// it, so the table stays as small as the number of files being written at once.
struct Registry {
  // Guards `entries` and every Entry::users. A leaf lock: held only for the look-up, never while
  // waiting for a file's mutex.
  std::mutex mutex;
  std::unordered_map<std::string, std::unique_ptr<FileWriteLock::Entry>> entries;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

FileWriteLock::FileWriteLock(const std::filesystem::path& file)
    : key_(std::filesystem::absolute(file).lexically_normal().string()) {
  {
    Registry& reg = registry();
    const std::lock_guard lock(reg.mutex);
    auto& slot = reg.entries[key_];
    if (!slot) slot = std::make_unique<Entry>();
    ++slot->users;
    entry_ = slot.get();
  }
  entry_->file_mutex.lock();
}

FileWriteLock::~FileWriteLock() {
  entry_->file_mutex.unlock();
  Registry& reg = registry();
  const std::lock_guard lock(reg.mutex);
  if (--entry_->users == 0) reg.entries.erase(key_);
}

}  // namespace kiosdeck::pcookies
