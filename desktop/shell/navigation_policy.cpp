#include "desktop/shell/navigation_policy.hpp"

namespace qn {

bool is_own_page(std::string_view uri) {
    return uri == "qn://app" || uri.starts_with("qn://app/");
}

}  // namespace qn
