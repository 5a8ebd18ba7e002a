// The order in which the two runtimes stop, abandon their work and go.
#include "desktop/app/program_runtimes.hpp"

namespace qn {

ProgramRuntimes::~ProgramRuntimes() {
    // A task abandoned on its runtime lets go of what it held (the application state, the gateway's HTTP
    // client), which may hand work to the gateway's runtime; the gateway's abandoned transfers then tell
    // their waiters on the task runtime, through channels that belong to it. Both must still exist for that.
    tasks_.stop();
    gateway_.stop();
    tasks_.abandon_work();
    gateway_.abandon_work();
}

}  // namespace qn
