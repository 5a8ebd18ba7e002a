#include "desktop/shell/main_thread.hpp"

#include <glib.h>

namespace qn {

void run_on_main_thread(std::move_only_function<void()> task) {
    using Task = std::move_only_function<void()>;
    auto* owned = new Task(std::move(task));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<Task*>(data))();
            return G_SOURCE_REMOVE;
        },
        owned, [](gpointer data) { delete static_cast<Task*>(data); });
}

}  // namespace qn
