// Resident-memory measurement for load tests: how far the peak rose, and whether sanitizers make it moot.
#pragma once

#include <cstddef>

namespace qn::test {

// Whether resident memory tells what the code holds: not under the sanitizers, whose own bookkeeping
// (freed blocks held back, shadow memory) counts as resident too.
bool resident_memory_is_meaningful();

// How far this process's resident memory rises above its level at the start of the measurement.
class PeakMemory {
public:
    // Starts measuring: the kernel's record of the peak is reset to the present level.
    PeakMemory();
    // Bytes the peak rose above the level at the start.
    [[nodiscard]] std::size_t rise() const;

private:
    std::size_t start_kib_ = 0;
};

}  // namespace qn::test
