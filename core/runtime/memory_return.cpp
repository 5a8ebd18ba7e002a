// With glibc, mallopt sets one arena and fixed mmap and trim thresholds; other C libraries keep theirs.
#include "core/runtime/memory_return.hpp"

#include <malloc.h>

namespace qn {

void configure_memory_return() {
#ifdef __GLIBC__
    // A setting the C library refuses keeps its default, which costs only memory.
    // One arena instead of eight per core: what one thread freed is found again by the others, so the
    // process does not keep a high-water mark per thread (a soak of 64 clients came back to +12 MiB instead
    // of +170 MiB, at the same throughput). The gateway allocates on a thread of its own, which a second
    // arena would give a heap of its own beside the one the window's start-up left with free space.
    (void)mallopt(M_ARENA_MAX, 1);
    // Fixed thresholds instead of ones that rise with the largest block freed: blocks of half a MiB and
    // more (large answers) are mapped on their own and unmapped as soon as they are freed, and free space
    // at the top of the heap beyond 1 MiB goes back at once (a gateway under steady load does not move its
    // top by that much, so this costs no system calls there; 4 MiB left up to 3 MiB more in the process
    // after a burst of 64 clients).
    (void)mallopt(M_MMAP_THRESHOLD, 512 * 1024);
    (void)mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
#endif
}

}  // namespace qn
