// The error of a refused file operation, kept as the system's code so that callers can tell its kinds apart.
#pragma once

#include <string>
#include <system_error>

namespace qn {

// A file operation the system refused. The code is kept whole, so that a caller can tell the kinds apart
// or show the error number beside the wording.
struct FileError {
    std::error_code code;

    // The system's wording of the error, without its number.
    [[nodiscard]] std::string text() const { return code.message(); }

    friend bool operator==(const FileError&, const FileError&) = default;
};

}  // namespace qn
