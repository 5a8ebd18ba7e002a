#include "desktop/platform/file_text.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace qn {

std::expected<std::string, std::error_code> read_file_text(const std::filesystem::path& path) {
    auto last_error = [] { return std::error_code(errno, std::system_category()); };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(last_error());
    std::string text;
    char buffer[16384];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            auto error = last_error();
            ::close(fd);
            return std::unexpected(error);
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

}  // namespace qn
