// A hash table over the generated entries, and a streaming brotli decoder.
#include "desktop/assets/asset_table.hpp"

#include <brotli/decode.h>

#include <memory>

namespace qn {

// The table holds views for both keys and values, so the memory behind the entries must outlive
// it. If two entries share a path, emplace keeps the first.
AssetTable::AssetTable(std::span<const EmbeddedAsset> entries) {
    by_path_.reserve(entries.size());
    for (const auto& entry : entries) by_path_.emplace(entry.path, entry.data);
}

AssetTable AssetTable::embedded() {
    return AssetTable(embedded_asset_entries());
}

std::optional<std::span<const unsigned char>> AssetTable::find(std::string_view path) const {
    const auto found = by_path_.find(path);
    if (found == by_path_.end()) return std::nullopt;
    return found->second;
}

// The two layers tell failures apart: an empty optional means the path is unknown, while an
// unexpected inside it means the stored bytes did not decompress.
std::optional<std::expected<std::string, std::string>> AssetTable::read(std::string_view path) const {
    const auto compressed = find(path);
    if (!compressed) return std::nullopt;
    return brotli_decompress(*compressed);
}

std::expected<std::string, std::string> brotli_decompress(std::span<const unsigned char> compressed) {
    // Owning the decoder here frees it on each return below, errors included.
    const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder) return std::unexpected("cannot create a brotli decoder");

    std::string out;
    const uint8_t* next_in = compressed.data();
    std::size_t available_in = compressed.size();
    for (;;) {
        unsigned char buffer[16384];
        uint8_t* next_out = buffer;
        std::size_t available_out = sizeof buffer;
        // The call advances next_in and lowers available_in, so the next pass resumes where this
        // one stopped.
        const auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                          &available_out, &next_out, nullptr);
        // Output is kept before the result is looked at, because the final successful call can
        // also deliver bytes. A 40000-byte file needs at least three passes of 16384.
        out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
        switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                if (available_in != 0) return std::unexpected("trailing bytes after the brotli stream");
                return out;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT: continue;
            // The whole input was offered at once, so a request for more means the stream ends
            // early. Empty input ends here too.
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT: return std::unexpected("truncated brotli stream");
            case BROTLI_DECODER_RESULT_ERROR:
                return std::unexpected(std::string("corrupt brotli stream: ") +
                                       BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
        }
    }
}

}  // namespace qn
