// Retry-After values: a delay, when there is one, is always between 1 and 3600 seconds.
#include <cstddef>
#include <cstdint>

#include "core/gateway/quota_headers.hpp"
#include "fuzz/fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto now = qn::UtcTime::from_unix_millis(1'765'000'000'000);
    const auto seconds = qn::parse_retry_after(qn::fuzz::as_text(data, size), now);
    if (seconds) {
        qn::fuzz::require(*seconds >= 1 && *seconds <= 3600, "Retry-After delay within 1 s .. 1 h");
    }
    return 0;
}
