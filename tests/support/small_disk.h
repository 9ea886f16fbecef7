#pragma once
// A small tmpfs for the tests of a full disk. Mounting needs the right to mount (root, as in CI); a
// test that cannot mount skips with the reason from error().
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace kiosdeck::testing {

// A tmpfs of `size` (as mount takes it: "256k") mounted over `folder` for the object's lifetime.
class SmallDisk {
 public:
  explicit SmallDisk(const std::filesystem::path& folder, const std::string& size = "256k") : folder_(folder) {
    std::filesystem::create_directories(folder_);
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, ("size=" + size + ",mode=0700").c_str()) != 0)
      error_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (error_.empty()) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  std::filesystem::path folder_;
  std::string error_;
};

// Writes `file` until the file system refuses more bytes.
inline void fill_up(const std::filesystem::path& file) {
  std::ofstream out(file, std::ios::binary);
  const std::string block(1024, 'f');
  while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
  }
}

}  // namespace kiosdeck::testing
