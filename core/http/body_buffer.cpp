// Fills the blocks in turn and joins them once at the end, giving each back as soon as it is copied.
#include "core/http/body_buffer.hpp"

#include <algorithm>

namespace qn {

BodyBuffer::BodyBuffer(std::optional<std::size_t> announced_length) {
    blocks_.emplace_back();
    if (announced_length) blocks_.back().reserve(*announced_length);
}

void BodyBuffer::append(std::string_view bytes) {
    size_ += bytes.size();
    while (!bytes.empty()) {
        std::string& block = blocks_.back();
        // The first block grows as a string does up to the block size (small bodies stay small); a block
        // made with room for an announced length fills that room.
        const std::size_t room = std::max(block.capacity(), body_block_bytes) - block.size();
        if (room == 0) {
            blocks_.emplace_back().reserve(body_block_bytes);
            continue;
        }
        const std::size_t taken = std::min(room, bytes.size());
        block.append(bytes.data(), taken);
        bytes.remove_prefix(taken);
    }
}

std::string BodyBuffer::take() && {
    if (blocks_.size() == 1) return std::move(blocks_.front());
    std::string whole;
    whole.reserve(size_);
    for (auto& block : blocks_) {
        whole += block;
        std::string().swap(block);
    }
    blocks_.clear();
    return whole;
}

}  // namespace qn
