#include "core/http/http_status_error.hpp"

#include <ostream>

#include <boost/beast/http/status.hpp>

namespace qn {

std::string http_status_error_text(unsigned status, std::string_view url) {
    namespace http = boost::beast::http;
    std::string text = status < 500 ? "HTTP status client error (" : "HTTP status server error (";
    text += std::to_string(status);
    const auto reason = http::obsolete_reason(http::int_to_status(status));
    if (status >= 100 && status <= 999 && reason != "<unknown-status>") {
        text += ' ';
        text.append(reason.data(), reason.size());
    }
    text += ") for url (";
    text += url;
    text += ')';
    return text;
}

}  // namespace qn
