/*
 * Joins an error's message and its position into one readable line.
 */
#include "core/json/json_error.hpp"

namespace qn {

std::string JsonError::text() const {
    return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace qn
