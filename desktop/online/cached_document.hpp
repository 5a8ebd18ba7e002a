// The downloaded catalog and model directory kept in the data folder, and when a copy counts as fresh.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace qn {

// A downloaded copy younger than this is answered without asking the network.
inline constexpr std::chrono::seconds cache_age_limit{1800};

// Whether the file was modified less than cache_age_limit before `now`. A missing or unreadable file, or a
// modification time after `now`, counts as stale.
[[nodiscard]] bool is_cache_fresh(
    const std::filesystem::path& path,
    std::filesystem::file_time_type now = std::filesystem::file_time_type::clock::now());

// A document cached in the data folder (catalog.json, models.json). Writes go through a fresh temporary file
// and a rename, one writer at a time, so a reader or a crash never sees a torn file.
class CachedDocument {
public:
    explicit CachedDocument(std::filesystem::path path) : path_(std::move(path)) {}
    CachedDocument(const CachedDocument&) = delete;
    CachedDocument& operator=(const CachedDocument&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] bool is_fresh() const { return is_cache_fresh(path_); }

    // Replaces the file with `text`; the error is the file system's display text.
    std::expected<void, std::string> write(std::string_view text);

private:
    std::filesystem::path path_;
    std::mutex writer_;
};

}  // namespace qn
