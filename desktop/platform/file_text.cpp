/*
 * Passes the path to read_whole_file and returns its text or error unchanged.
 */
#include "desktop/platform/file_text.hpp"

#include "core/fs/atomic_file.hpp"

namespace qn {

std::expected<std::string, std::error_code> read_file_text(const std::filesystem::path& path) {
    return read_whole_file(path);
}

}  // namespace qn
