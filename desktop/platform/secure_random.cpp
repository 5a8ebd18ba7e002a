// getrandom in a loop until the span is full; EINTR is retried, any other failure ends the program.
#include "desktop/platform/secure_random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace qn {

void fill_secure_random(std::span<std::byte> out) {
    while (!out.empty()) {
        ssize_t got = ::getrandom(out.data(), out.size(), 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            std::fputs("secure random source unavailable\n", stderr);
            std::abort();
        }
        out = out.subspan(static_cast<std::size_t>(got));
    }
}

}  // namespace qn
