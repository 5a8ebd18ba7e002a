// The text names the status, the server's phrase (made valid UTF-8) or else the standard one, and the URL.
#include "core/http/http_status_error.hpp"

#include "core/http/reason_phrase.hpp"
#include "core/text/utf8_lossy.hpp"

namespace qn {

std::string http_status_error_text(unsigned status, std::string_view reason, std::string_view url) {
    std::string text = status < 500 ? "HTTP status client error (" : "HTTP status server error (";
    text += std::to_string(status);
    const std::string phrase =
        reason.empty() ? std::string(reason_phrase(status).value_or("")) : utf8_lossy(reason);
    if (!phrase.empty()) {
        text += ' ';
        text += phrase;
    }
    text += ") for url (";
    text += url;
    text += ')';
    return text;
}

}  // namespace qn
