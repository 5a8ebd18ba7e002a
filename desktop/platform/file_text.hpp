#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace qn {

// The whole contents of a regular file, or the system error that prevented reading it (a folder in its
// place reads as an error, not as an empty file).
std::expected<std::string, std::error_code> read_file_text(const std::filesystem::path& path);

}  // namespace qn
