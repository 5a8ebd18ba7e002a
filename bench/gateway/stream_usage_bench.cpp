// Cost of reading a streamed answer's usage when one event line is very long (a base64 image in one "data:"
// line) and arrives in the 16 KiB pieces the HTTP client hands over. The time per MiB should stay flat as
// the line grows; a scanner that searched its whole buffer again for every piece would grow with the size.
// Usage: stream_usage_bench [largest line in MiB=64]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/gateway/usage_capture.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double feed_line_ms(std::size_t mib) {
    const std::string piece(16 * 1024, 'x');
    qn::StreamUsageScanner scanner;
    const auto start = Clock::now();
    scanner.feed("data: {\"delta\":{\"text\":\"");
    for (std::size_t i = 0; i < mib * 64; ++i) scanner.feed(piece);
    scanner.feed("\"}}\n");
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (scanner.result(0).completion != mib * 1024 * 1024 / 2) std::fprintf(stderr, "unexpected count\n");
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t largest = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
    for (std::size_t mib = 1; mib <= largest; mib *= 4) {
        const double ms = feed_line_ms(mib);
        std::printf("line of %4zu MiB: %9.1f ms   %7.2f ms per MiB\n", mib, ms,
                    ms / static_cast<double>(mib));
    }
    return 0;
}
