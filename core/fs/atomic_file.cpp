// Step by step: write a temporary file, fsync it, rename it over the old one, then fsync the folder.
#include "core/fs/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "core/fs/unique_fd.hpp"

namespace qn {
namespace {

std::error_code last_error() {
    return {errno, std::system_category()};
}

// Best effort: a rename is durable once its folder is flushed.
void flush_folder_of(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) {
        (void)::fsync(fd.get());  // the rename is done; a failed flush of the folder is not reported
    }
}

// Writes the open temporary file, flushes it to disk and renames it over `path`, then flushes the folder.
std::expected<void, std::error_code> write_and_rename(UniqueFd fd, const std::filesystem::path& temp_path,
                                                      const std::filesystem::path& path,
                                                      std::string_view content) {
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd.get(), content.data() + written, content.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(last_error());
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd.get()) != 0) {
        return std::unexpected(last_error());
    }
    if (fd.close() != 0) {
        return std::unexpected(last_error());
    }
    if (::rename(temp_path.c_str(), path.c_str()) != 0) {
        return std::unexpected(last_error());
    }
    flush_folder_of(path);
    return {};
}

}  // namespace

bool is_not_found(const std::error_code& error) {
    return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        return std::unexpected(last_error());
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(last_error());
        }
        if (n == 0) {
            return content;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

std::expected<void, std::error_code> replace_file(const std::filesystem::path& path,
                                                  const std::filesystem::path& temp_path,
                                                  std::string_view content) {
    UniqueFd fd(::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!fd.valid()) {
        return std::unexpected(last_error());
    }
    // A temporary file left by an earlier failure may carry a wider mode; one that cannot be narrowed is
    // still written (it is ours, and the rename keeps its mode).
    (void)::fchmod(fd.get(), 0600);
    return write_and_rename(std::move(fd), temp_path, path, content);
}

std::expected<void, std::error_code> replace_file_with_fresh_temp(const std::filesystem::path& path,
                                                                  std::string_view content) {
    std::string temp_path = path.string() + ".XXXXXX";
    // Created with mode 0600 and O_EXCL, so nobody else can have it open.
    UniqueFd fd(::mkostemp(temp_path.data(), O_CLOEXEC));
    if (!fd.valid()) {
        return std::unexpected(last_error());
    }
    auto replaced = write_and_rename(std::move(fd), temp_path, path, content);
    if (!replaced) {
        (void)::unlink(temp_path.c_str());  // tidying up; the write's own error is the one reported
    }
    return replaced;
}

std::expected<void, std::error_code> move_file_aside(const std::filesystem::path& path,
                                                     const std::filesystem::path& new_path) {
    if (::rename(path.c_str(), new_path.c_str()) != 0) {
        return std::unexpected(last_error());
    }
    flush_folder_of(new_path);
    return {};
}

}  // namespace qn
