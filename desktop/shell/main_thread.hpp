// Handing work to the GTK main loop from any thread, since GTK and WebKit may only be called there.
#pragma once

#include <functional>

namespace qn {

// Runs `task` on the GTK main loop: at once when called from inside it (on the main thread, while it
// runs), otherwise queued for the loop's next turn.
void run_on_main_thread(std::move_only_function<void()> task);

}  // namespace qn
