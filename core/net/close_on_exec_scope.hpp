// Keeping descriptors that a library opens without close-on-exec out of the program's child processes.
#pragma once

#include <vector>

namespace qn {

// The descriptors open in this process, in order.
[[nodiscard]] std::vector<int> open_descriptors();

// Marks close-on-exec, when it ends, every descriptor that was opened while it lived: for a library call
// that opens descriptors of its own without the flag (libcurl's multi handle opens a socket pair so).
// A descriptor another thread opened in the same moment is marked as well, which is harmless: descriptors
// reach a child process of this program only by being duplicated into place, which clears the flag on the
// copy.
class CloseOnExecScope {
public:
    CloseOnExecScope();
    ~CloseOnExecScope();
    CloseOnExecScope(const CloseOnExecScope&) = delete;
    CloseOnExecScope& operator=(const CloseOnExecScope&) = delete;

private:
    std::vector<int> before_;  // sorted
};

}  // namespace qn
