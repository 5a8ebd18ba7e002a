// Gathering a body read whole in blocks that never move, so reading n bytes takes about n bytes of memory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qn {

// Bytes of a body after the first block are kept in blocks of this size.
inline constexpr std::size_t body_block_bytes = 1024 * 1024;

// A body read whole, gathered in blocks that never move to grow, so that reading n bytes costs about n
// bytes (plus one block), where a string that doubles as it grows holds up to twice n while it copies.
// When the head announced the length, the first block takes all of it and is handed over without a copy.
class BodyBuffer {
public:
    explicit BodyBuffer(std::optional<std::size_t> announced_length = std::nullopt);

    void append(std::string_view bytes);
    [[nodiscard]] std::size_t size() const { return size_; }

    // The whole body. Blocks are joined one by one, each given back as soon as it is copied.
    [[nodiscard]] std::string take() &&;

private:
    std::vector<std::string> blocks_;
    std::size_t size_ = 0;
};

}  // namespace qn
