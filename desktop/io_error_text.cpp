// Only the system and generic categories carry an OS error number worth showing; others give their message.
#include "desktop/io_error_text.hpp"

namespace qn {

std::string io_error_text(const std::error_code& error) {
    if (error.category() == std::system_category() || error.category() == std::generic_category()) {
        return error.message() + " (os error " + std::to_string(error.value()) + ")";
    }
    return error.message();
}

}  // namespace qn
