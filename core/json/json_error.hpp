// The error of a JSON record read, with its message and position, and the result types of the readers.
#pragma once

#include <cstddef>
#include <expected>
#include <string>

namespace qn {

// A failure while reading a JSON record: what went wrong and where reading stopped (1-based line; the column
// counts the bytes of that line read so far, so it names the byte at which the reader gave up).
struct JsonError {
    std::string message;
    std::size_t line = 1;
    std::size_t column = 0;

    // "{message} at line {line} column {column}", the form every caller shows.
    [[nodiscard]] std::string text() const {
        return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
    }

    friend bool operator==(const JsonError&, const JsonError&) = default;
};

template <class T>
using JsonResult = std::expected<T, JsonError>;
using JsonStatus = std::expected<void, JsonError>;

}  // namespace qn
