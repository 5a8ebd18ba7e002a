// GLib signal sources deliver each signal on the main loop; removing them restores its default effect.
#include "desktop/shell/termination_signals.hpp"

#include <glib-unix.h>

#include <signal.h>
#include <utility>

namespace qn {

namespace {

// A signal the program was started with ignored (nohup, a shell's background job) stays ignored.
bool ignored(int number) {
    struct sigaction current{};
    return ::sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> stop) : stop_(std::move(stop)) {
    constexpr std::array<int, 3> numbers{SIGTERM, SIGINT, SIGHUP};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (!ignored(numbers[i]))
            sources_[i] = g_unix_signal_add(numbers[i], &TerminationSignals::on_signal, this);
    }
}

TerminationSignals::~TerminationSignals() {
    stop_listening(0);
}

gboolean TerminationSignals::on_signal(gpointer self) {
    auto* signals = static_cast<TerminationSignals*>(self);
    // The source that fired ends by returning G_SOURCE_REMOVE; the others are removed here.
    signals->stop_listening(g_source_get_id(g_main_current_source()));
    signals->stop_();
    return G_SOURCE_REMOVE;
}

void TerminationSignals::stop_listening(guint except) {
    for (guint& source : sources_) {
        if (source != 0 && source != except) g_source_remove(source);
        source = 0;
    }
}

}  // namespace qn
