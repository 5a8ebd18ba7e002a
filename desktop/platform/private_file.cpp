#include "desktop/platform/private_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace qn {
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

// Owns an open descriptor.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now and reports the error, since close can be where a delayed write error surfaces.
    std::error_code close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? std::error_code{} : last_error();
    }

private:
    int fd_;
};

// Removes the temporary file unless the rename took it away.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    const std::string& path() const { return path_; }
    void release() { path_.clear(); }

private:
    std::string path_;
};

std::error_code write_all(int fd, std::string_view contents) {
    while (!contents.empty()) {
        ssize_t written = ::write(fd, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

void flush_folder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::expected<void, std::error_code> replace_private_file(const std::filesystem::path& path,
                                                          std::string_view contents) {
    std::string pattern = path.string() + ".XXXXXX";
    // mkstemp creates the file with mode 0600 and O_EXCL, so nobody else can have it open.
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return std::unexpected(last_error());
    FileDescriptor file(fd);
    TemporaryFile temporary(pattern);

    if (auto error = write_all(file.get(), contents)) return std::unexpected(error);
    if (::fsync(file.get()) != 0) return std::unexpected(last_error());
    if (auto error = file.close()) return std::unexpected(error);
    if (::rename(temporary.path().c_str(), path.c_str()) != 0) return std::unexpected(last_error());
    temporary.release();
    flush_folder(path.parent_path());
    return {};
}

}  // namespace qn
