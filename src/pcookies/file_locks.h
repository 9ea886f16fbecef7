#pragma once
#include <filesystem>
#include <string>

namespace kiosdeck::pcookies {

// Holds the in-process writer lock of one file for its lifetime, so that writes of the same session
// file from the capture tick, bot workers and the auto-login job never run at the same time. Paths
// are compared after making them absolute and normal. Readers take no lock: writers replace the file
// by a rename, which readers see whole.
//
// Lock order: taken after the main-window mutex; nothing else is locked while it is held, apart from
// the registry's own short-lived mutex.
class FileWriteLock {
 public:
  explicit FileWriteLock(const std::filesystem::path& file);
  ~FileWriteLock();
  FileWriteLock(const FileWriteLock&) = delete;
  FileWriteLock& operator=(const FileWriteLock&) = delete;

  struct Entry;

 private:
  std::string key_;
  Entry* entry_;
};

}  // namespace kiosdeck::pcookies
