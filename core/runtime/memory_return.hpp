// Allocator settings made at start so that the memory a burst of large answers took goes back to the system.
#pragma once

namespace qn {

// Sets the C library's allocator up so that what a burst of large answers took goes back to the system
// once they are done, instead of staying with the process for the rest of its life. Call once at start,
// before other threads run.
void configure_memory_return();

}  // namespace qn
