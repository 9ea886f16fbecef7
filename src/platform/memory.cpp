#include "platform/memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kiosdeck::platform {
namespace {

// A pool per checker up to the bot's usual counts, a few checkers to a pool beyond them: with two
// pools, 50 checkers spent a third of their CPU time waiting on the allocator's locks, while 16
// pools cost about half a megabyte more than two.
constexpr int ALLOCATOR_POOLS = 16;

}  // namespace

void limit_allocator_pools() {
#if defined(__GLIBC__)
  ::mallopt(M_ARENA_MAX, ALLOCATOR_POOLS);
#endif
}

}  // namespace kiosdeck::platform
