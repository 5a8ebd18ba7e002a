// Which content codings of an answer the HTTP client undoes before handing its body on.
#pragma once

#include "core/http/header_map.hpp"

namespace qn {

// True when curl can undo every coding the head's Content-Encoding fields name (gzip, deflate, and br or
// zstd when this libcurl has them; identity and none change nothing). A head naming any other coding, such
// as the charset some servers put there by mistake, has its body passed on as it came.
[[nodiscard]] bool curl_decodes_content(const HeaderMap& headers);

}  // namespace qn
