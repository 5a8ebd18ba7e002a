// Hearing the requests to stop that reach the process as signals (SIGTERM, SIGINT, SIGHUP) on the main loop.
#pragma once

#include <glib.h>

#include <array>
#include <functional>

namespace qn {

// While it lives, SIGTERM, SIGINT and SIGHUP no longer end the process where it stands: the first of them
// calls `stop` on the main loop, so the program can end as it does when its window closes (the ledger
// commits what it has gathered). Only the first is heard; after it the three signals have their default
// effect again, so a second one ends a program whose ending hangs. A signal the process was started with
// ignored (as under nohup) is left ignored.
class TerminationSignals {
public:
    explicit TerminationSignals(std::function<void()> stop);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    static gboolean on_signal(gpointer self);
    void stop_listening(guint except);

    std::function<void()> stop_;
    std::array<guint, 3> sources_{};
};

}  // namespace qn
