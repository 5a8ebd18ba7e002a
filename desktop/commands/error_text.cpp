// Each lower layer's error already carries its wording; these pass it on, a JSON error with its position.
#include "desktop/commands/error_text.hpp"

namespace qn {

std::string opener_error_text(std::string message) {
    return message;
}

std::string json_error_text(const JsonError& error) {
    return error.text();
}

std::string core_error_text(std::string message) {
    return message;
}

std::string http_error_text(const HttpError& error) {
    return error.text;
}

}  // namespace qn
