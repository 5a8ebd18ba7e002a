// The page files packed into the program, found by path and decompressed when served.
#pragma once

#include "desktop/assets/embedded_assets.hpp"

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qn {

// The compressed page files, found by exact path; each one is decompressed when it is served.
class AssetTable {
public:
    explicit AssetTable(std::span<const EmbeddedAsset> entries);

    // The table of the files packed into this program.
    static AssetTable embedded();

    // The compressed bytes stored under `path` (exact, case-sensitive), or nothing.
    std::optional<std::span<const unsigned char>> find(std::string_view path) const;
    // The file stored under `path`, decompressed; nothing when the path is not in the table.
    std::optional<std::expected<std::string, std::string>> read(std::string_view path) const;

    std::size_t size() const { return by_path_.size(); }

private:
    std::unordered_map<std::string_view, std::span<const unsigned char>> by_path_;
};

// Decompresses one complete brotli stream.
std::expected<std::string, std::string> brotli_decompress(std::span<const unsigned char> compressed);

}  // namespace qn
