#pragma once
#include <utility>

#include <sys/types.h>

namespace kiosdeck::platform {

// Ends a tethered child's process group when the program ends without stopping the child (a
// kill, a crash, a closed terminal). The child itself dies by its parent-death signal, but what it
// started in turn does not: ChromeDriver's Chrome lives on, re-parented, holding its profile folder.
//
// The guard is a small forked copy of the program that blocks reading a pipe whose write end only
// the program holds. A byte means the child was stopped in order: the guard leaves. End of file
// means the program is gone (the kernel closed the write end): the guard kills the group and leaves.
// It sits in a process group of its own with terminal signals ignored, so the Ctrl+C or hang-up
// that ends the program does not end it first.
class GroupGuard {
 public:
  GroupGuard() = default;
  // A guard over the process group `group`; an empty guard when it cannot be started (the child
  // then still ends with the program, its group's other processes only at the next start).
  static GroupGuard watch(pid_t group);
  GroupGuard(GroupGuard&& other) noexcept
      : pid_(std::exchange(other.pid_, -1)), write_fd_(std::exchange(other.write_fd_, -1)) {}
  GroupGuard& operator=(GroupGuard&& other) noexcept;
  GroupGuard(const GroupGuard&) = delete;
  GroupGuard& operator=(const GroupGuard&) = delete;
  ~GroupGuard() { release(); }

  // Tells the guard to leave without touching the group, and reaps it.
  void release();
  pid_t pid() const { return pid_; }

 private:
  GroupGuard(pid_t pid, int write_fd) : pid_(pid), write_fd_(write_fd) {}
  pid_t pid_ = -1;
  int write_fd_ = -1;
};

}  // namespace kiosdeck::platform
