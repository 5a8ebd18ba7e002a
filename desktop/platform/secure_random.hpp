// Secure random bytes from the kernel, for local keys and sign-in secrets, with no weaker fallback.
#pragma once

#include <cstddef>
#include <span>

namespace qn {

// Fills `out` with bytes from the kernel's cryptographically secure random source. Blocks only until the
// source is seeded at boot. A program that cannot get secure random bytes must not make up keys, so a
// failure of the source (a kernel without getrandom) ends the program.
void fill_secure_random(std::span<std::byte> out);

}  // namespace qn
