// An owned POSIX file descriptor that closes itself.
#pragma once

#include <unistd.h>

#include <utility>

namespace qn {

// Owns a file descriptor and closes it when dropped. close() reports the result for callers that must know
// whether buffered data reached the file.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            (void)close();  // a failure is nobody's to handle here, as in the destructor
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    // Whoever needs close()'s result calls it first; a close that fails has released the descriptor all the
    // same (Linux).
    ~UniqueFd() { (void)close(); }

    [[nodiscard]] int get() const { return fd_; }
    [[nodiscard]] bool valid() const { return fd_ >= 0; }

    // Closes now; the return value is close()'s (0 when nothing was open).
    int close() { return fd_ >= 0 ? ::close(std::exchange(fd_, -1)) : 0; }

private:
    int fd_ = -1;
};

}  // namespace qn
