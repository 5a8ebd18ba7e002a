#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace qn {

// Replaces the file at `path` with `contents`, readable and writable by the owner only (0600). The bytes go
// to a fresh temporary file in the same folder, are flushed to disk, and the temporary file is renamed over
// the target, so a reader sees either the old file or the whole new one. The folder is flushed after the
// rename; a failure of that last flush is ignored, since the new file is already in place. On any earlier
// failure the target is untouched and the temporary file is removed.
std::expected<void, std::error_code> replace_private_file(const std::filesystem::path& path,
                                                          std::string_view contents);

}  // namespace qn
