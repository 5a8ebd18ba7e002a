// The generated table of the page files the program carries: each file's path and brotli-compressed bytes.
#pragma once

#include <span>
#include <string_view>

namespace qn {

// One file of the built pages: its absolute path ("/index.html") and its brotli-compressed bytes.
struct EmbeddedAsset {
    std::string_view path;
    std::span<const unsigned char> data;
};

// The files packed into the program at build time (defined by the generated source).
std::span<const EmbeddedAsset> embedded_asset_entries();

}  // namespace qn
