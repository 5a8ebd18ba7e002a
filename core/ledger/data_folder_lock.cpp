// The claim is a non-blocking flock on the folder's lock file, let go by closing the descriptor.
#include "core/ledger/data_folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace qn {

std::expected<std::optional<DataFolderLock>, std::string> DataFolderLock::acquire(
    const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / file_name;
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return std::unexpected(path.string() + ": " + std::strerror(errno));
    }
    int rc = 0;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            return std::optional<DataFolderLock>{};
        }
        return std::unexpected(path.string() + ": " + std::strerror(error));
    }
    return std::optional<DataFolderLock>{DataFolderLock(folder, fd)};
}

DataFolderLock::DataFolderLock(DataFolderLock&& other) noexcept
    : folder_(std::move(other.folder_)), fd_(std::exchange(other.fd_, -1)) {}

DataFolderLock& DataFolderLock::operator=(DataFolderLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        folder_ = std::move(other.folder_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

DataFolderLock::~DataFolderLock() {
    // Closing the only descriptor of the open file releases the lock; the file itself stays, since removing
    // it could let two processes lock two different files of the same name.
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

}  // namespace qn
