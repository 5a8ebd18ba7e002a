// The program's two runtimes, the gateway's and the one of commands and background tasks, which end together.
#pragma once

#include "core/runtime/runtime.hpp"

namespace qn {

// The gateway's runtime (one thread, its connections and the HTTP client's curl work) and the runtime of
// the commands and background tasks. Work crosses between them: a task waits for an answer that the
// gateway's HTTP client delivers, and a command starts the gateway's listener. So they end together:
// first neither runs any more, then each abandons its pending work while both still exist, so that what
// one abandons may still reach the other; only then are they destroyed.
class ProgramRuntimes {
public:
    ProgramRuntimes() = default;
    ~ProgramRuntimes();
    ProgramRuntimes(const ProgramRuntimes&) = delete;
    ProgramRuntimes& operator=(const ProgramRuntimes&) = delete;

    [[nodiscard]] Runtime& gateway() { return gateway_; }
    [[nodiscard]] Runtime& tasks() { return tasks_; }

private:
    Runtime gateway_{1, "qn-gateway"};
    Runtime tasks_;
};

}  // namespace qn
