// The peak resident memory from /proc/self/status, reset through clear_refs; moot under the sanitizers.
#include "tests/support/peak_memory.hpp"

#include <fstream>
#include <string>

namespace qn::test {

namespace {

// A "VmXXX:   123 kB" line of /proc/self/status, in KiB.
std::size_t status_kib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field + ":")) return std::stoul(line.substr(field.size() + 1));
    }
    return 0;
}

}  // namespace

bool resident_memory_is_meaningful() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

PeakMemory::PeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";  // resets VmHWM to VmRSS
    start_kib_ = status_kib("VmHWM");
}

std::size_t PeakMemory::rise() const {
    const std::size_t peak = status_kib("VmHWM");
    return peak > start_kib_ ? (peak - start_kib_) * 1024 : 0;
}

}  // namespace qn::test
