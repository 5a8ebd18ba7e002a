// Which pages are our own: the only ones the web view shows and the only ones whose commands are answered.
#pragma once

#include <string_view>

namespace qn {

// The page of our own origin, "qn://app/...". The web view navigates nowhere else, and commands are
// answered only while it shows such a page.
inline bool is_own_page(std::string_view uri) {
    return uri == "qn://app" || uri.starts_with("qn://app/");
}

}  // namespace qn
