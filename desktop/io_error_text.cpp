#include "desktop/io_error_text.hpp"

namespace qn {

std::string io_error_text(const std::error_code& error) {
    if (error.category() == std::system_category() || error.category() == std::generic_category()) {
        return error.message() + " (os error " + std::to_string(error.value()) + ")";
    }
    return error.message();
}

}  // namespace qn
