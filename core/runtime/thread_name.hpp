// Naming the program's threads, so that ps, top and perf tell them apart.
#pragma once

#include <string_view>

namespace qn {

// Names the calling thread for tools that list a process's threads (ps, top, perf, /proc/PID/task); the
// system keeps the first 15 bytes. Best effort: a name that cannot be set is left out.
void name_this_thread(std::string_view name);

}  // namespace qn
