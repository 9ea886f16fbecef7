#pragma once
#include <cstdint>
#include <utility>

namespace kiosdeck::platform {

// Owns one Windows kernel object handle (a process, a job, a file) and closes it. Declared without
// <windows.h> so that headers shared by both systems stay free of its macros.
class OsHandle {
 public:
  OsHandle() = default;
  explicit OsHandle(void* handle) : handle_(valid(handle) ? handle : nullptr) {}
  OsHandle(OsHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  OsHandle& operator=(OsHandle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  OsHandle(const OsHandle&) = delete;
  OsHandle& operator=(const OsHandle&) = delete;
  ~OsHandle() { reset(); }

  void* get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  void reset();

 private:
  // Both null and INVALID_HANDLE_VALUE (all bits set) mean "no object".
  static bool valid(void* handle) { return handle != nullptr && handle != reinterpret_cast<void*>(~std::uintptr_t{0}); }
  void* handle_ = nullptr;
};

}  // namespace kiosdeck::platform
