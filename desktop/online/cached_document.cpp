// Freshness by the file's modification time; writes through a fresh temporary file, one writer at a time.
#include "desktop/online/cached_document.hpp"

#include "core/fs/atomic_file.hpp"
#include "desktop/io_error_text.hpp"

namespace qn {

bool is_cache_fresh(const std::filesystem::path& path, std::filesystem::file_time_type now) {
    std::error_code error;
    const auto modified = std::filesystem::last_write_time(path, error);
    if (error || now < modified) return false;
    return now - modified < cache_age_limit;
}

std::expected<void, std::string> CachedDocument::write(std::string_view text) {
    std::lock_guard lock(writer_);
    auto written = replace_file_with_fresh_temp(path_, text);
    if (!written) return std::unexpected(io_error_text(written.error()));
    return {};
}

}  // namespace qn
