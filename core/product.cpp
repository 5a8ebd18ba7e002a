/*
 * Joins name and version with a slash once, on first use.
 */
#include "core/product.hpp"

#include <string>

namespace qn {

std::string_view user_agent() {
    static const std::string agent = std::string(product_name) + "/" + std::string(product_version);
    return agent;
}

}  // namespace qn
