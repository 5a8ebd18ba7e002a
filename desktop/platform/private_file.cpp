/*
 * Leaves the whole replacement to replace_file_with_fresh_temp and returns its error unchanged,
 * with no check of its own on path or contents.
 */
#include "desktop/platform/private_file.hpp"

#include "core/fs/atomic_file.hpp"

namespace qn {

std::expected<void, std::error_code> replace_private_file(const std::filesystem::path& path,
                                                          std::string_view contents) {
    return replace_file_with_fresh_temp(path, contents);
}

}  // namespace qn
