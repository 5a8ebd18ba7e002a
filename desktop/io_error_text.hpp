// The text shown for a failed file or socket operation, with the OS error number when there is one.
#pragma once

#include <string>
#include <system_error>

namespace qn {

// The display text of a file-system or socket error: for an error of the operating system, its message
// followed by " (os error N)"; for any other error, its message alone.
std::string io_error_text(const std::error_code& error);

}  // namespace qn
