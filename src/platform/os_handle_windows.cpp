/*
 * Closes the owned handle and leaves the object empty, so calling reset twice is harmless.
 */
#include "platform/os_handle.h"

#include <windows.h>

namespace kiosdeck::platform {

void OsHandle::reset() {
  if (handle_) ::CloseHandle(handle_);
  handle_ = nullptr;
}

}  // namespace kiosdeck::platform
