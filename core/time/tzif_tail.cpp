// Finds the footer of a version 2 or later TZif file by stepping over both headers and their data blocks.
#include "core/time/tzif_tail.hpp"

#include <cstdint>

namespace qn {

namespace {

constexpr std::size_t header_size = 44;

std::uint64_t read_big_endian(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// The counts of a header's data block, in the order the header gives them.
struct Counts {
    std::uint64_t isut;
    std::uint64_t isstd;
    std::uint64_t leap;
    std::uint64_t time;
    std::uint64_t type;
    std::uint64_t chars;

    // The size of the data block that follows the header, with times of `time_size` bytes.
    [[nodiscard]] std::uint64_t block_size(std::uint64_t time_size) const {
        return time * time_size + time + type * 6 + chars + leap * (time_size + 4) + isstd + isut;
    }
};

std::optional<Counts> read_header(std::string_view file, std::size_t at) {
    if (file.size() < header_size || file.size() - header_size < at || file.substr(at, 4) != "TZif") {
        return std::nullopt;
    }
    const auto count = [&](std::size_t index) { return read_big_endian(file, at + 20 + index * 4, 4); };
    return Counts{count(0), count(1), count(2), count(3), count(4), count(5)};
}

}  // namespace

std::optional<TzifTail> read_tzif_tail(std::string_view file) {
    // Counts are 32-bit, so block sizes stay far below 2^64 and are compared with the file's size before use.
    const auto first = read_header(file, 0);
    if (!first || file[4] == '\0') {
        return std::nullopt;
    }
    const std::uint64_t second_at = header_size + first->block_size(4);
    if (second_at > file.size()) {
        return std::nullopt;
    }
    const auto second = read_header(file, second_at);
    if (!second) {
        return std::nullopt;
    }
    const std::uint64_t times_at = second_at + header_size;
    const std::uint64_t footer_at = times_at + second->block_size(8);
    if (footer_at >= file.size() || file[footer_at] != '\n') {
        return std::nullopt;
    }
    const std::size_t rule_end = file.find('\n', footer_at + 1);
    if (rule_end == std::string_view::npos) {
        return std::nullopt;
    }
    TzifTail tail;
    if (second->time > 0) {
        const auto last =
            static_cast<std::int64_t>(read_big_endian(file, times_at + (second->time - 1) * 8, 8));
        tail.last_transition = std::chrono::sys_seconds{std::chrono::seconds{last}};
    }
    tail.rule = std::string(file.substr(footer_at + 1, rule_end - footer_at - 1));
    return tail;
}

}  // namespace qn
