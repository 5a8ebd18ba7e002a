// Off the main loop the task is queued as an idle source on the default context; on it, it runs at once.
#include "desktop/shell/main_thread.hpp"

#include <glib.h>

namespace qn {

void run_on_main_thread(std::move_only_function<void()> task) {
    // Inside the main loop (the owner of the default context) the task runs at once. Anything else queues
    // it: g_main_context_invoke would run it on a thread that merely manages to acquire the idle context.
    if (g_main_context_is_owner(g_main_context_default())) {
        task();
        return;
    }
    using Task = std::move_only_function<void()>;
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<Task*>(data))();
            return G_SOURCE_REMOVE;
        },
        new Task(std::move(task)), [](gpointer data) { delete static_cast<Task*>(data); });
}

}  // namespace qn
