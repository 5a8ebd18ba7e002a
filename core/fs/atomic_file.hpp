// Reading a whole file, and replacing one so that a crash leaves the old or the new content, never a mix.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace qn {

// The whole content of a file. A missing file is the error std::errc::no_such_file_or_directory (also when a
// folder on the way is missing or is no folder); a folder in its place is an error, not an empty file.
[[nodiscard]] std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path);

// Whether the error of read_whole_file means that the file does not exist.
[[nodiscard]] bool is_not_found(const std::error_code& error);

// Replaces `path` with `content` so that a crash leaves either the old or the new file, never a torn one:
// writes `temp_path` (created with mode 0600, or truncated), flushes it to disk, renames it over `path`, then
// flushes the folder. A failed write or rename leaves `path` untouched and the temporary file behind; once
// the rename has succeeded a failed folder flush is not reported, since the new content is then what the file
// holds. The folder is not created.
[[nodiscard]] std::expected<void, std::error_code> replace_file(const std::filesystem::path& path,
                                                                const std::filesystem::path& temp_path,
                                                                std::string_view content);

// Like replace_file, through a fresh temporary file beside `path` ("name.XXXXXX", created exclusively with
// mode 0600, so that nothing else can hold it open) that is removed again when the write or rename fails.
[[nodiscard]] std::expected<void, std::error_code> replace_file_with_fresh_temp(
    const std::filesystem::path& path, std::string_view content);

// Renames `path` to `new_path` (replacing it) and flushes the folder.
[[nodiscard]] std::expected<void, std::error_code> move_file_aside(const std::filesystem::path& path,
                                                                   const std::filesystem::path& new_path);

}  // namespace qn
