#include "desktop/commands/error_text.hpp"


#include <boost/beast/http/status.hpp>

namespace qn {

std::string opener_error_text(std::string message) { return message; }

std::string json_error_text(const JsonError& error) { return error.text(); }

std::string core_error_text(std::string message) { return message; }

std::string http_error_text(const HttpError& error) { return error.text; }

std::string http_status_error_text(std::uint16_t status, std::string_view url) {
    const std::string_view kind = status >= 500 ? "server error" : "client error";
    const auto reason = boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(status));
    std::string text = "HTTP status ";
    text.append(kind).append(" (").append(std::to_string(status));
    if (reason != "<unknown-status>") text.append(" ").append(reason.data(), reason.size());
    text.append(") for url (").append(url).append(")");
    return text;
}

}  // namespace qn
