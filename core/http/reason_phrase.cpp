// Beast's table of phrases, with the registered codes it lacks added and the made-up ones it knows left out.
#include "core/http/reason_phrase.hpp"

#include <ostream>  // the header below needs it but leaves it out

#include <boost/beast/http/status.hpp>

namespace qn {

std::optional<std::string_view> reason_phrase(unsigned status) {
    // Registered codes that Beast's table lacks.
    switch (status) {
        case 103: return "Early Hints";
        case 425: return "Too Early";
        default: break;
    }
    namespace http = boost::beast::http;
    const http::status known = http::int_to_status(status);
    switch (known) {
        case http::status::unknown:
        // Codes that single servers made up, not registered ones.
        case http::status::connection_closed_without_response:
        case http::status::client_closed_request:
        case http::status::network_connect_timeout_error: return std::nullopt;
        default: break;
    }
    const auto phrase = http::obsolete_reason(known);
    return std::string_view(phrase.data(), phrase.size());
}

}  // namespace qn
