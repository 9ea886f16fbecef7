#include "history/epoch_clock.h"

#include <chrono>

namespace kiosdeck::history {

std::int64_t system_epoch_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace kiosdeck::history
