#include "platform/memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kiosdeck::platform {

void limit_allocator_pools() {
#if defined(__GLIBC__)
  // The checkers spend their time waiting on the network, not on the allocator: two pools keep
  // contention low without a pool per thread.
  ::mallopt(M_ARENA_MAX, 2);
#endif
}

}  // namespace kiosdeck::platform
