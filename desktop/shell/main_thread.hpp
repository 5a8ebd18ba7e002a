#pragma once

#include <functional>

namespace qn {

// Runs `task` on the GTK main loop: at once when called on the main thread (the owner of the default
// main context), otherwise as soon as that loop gets to it.
void run_on_main_thread(std::move_only_function<void()> task);

}  // namespace qn
