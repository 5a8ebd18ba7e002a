// Beast's request parser with a cap on each header field, so that an oversized one is answered 431.
#pragma once

#include <cstddef>

#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

namespace qn {

// The longest header field name or value a request may carry: Beast keeps each one's size, with its two
// bytes of separator, in 16 bits.
inline constexpr std::size_t gateway_field_limit = 65'533;

// Beast's request parser, except for a field whose name or value is longer than gateway_field_limit: that
// ends the head with http::error::header_limit (answered 431) where Beast's own storage would throw from
// inside the read, out of reach of the connection's coroutine.
class GatewayRequestParser final
    : public boost::beast::http::request_parser<boost::beast::http::string_body> {
private:
    void on_field_impl(boost::beast::http::field name, boost::beast::string_view name_string,
                       boost::beast::string_view value, boost::beast::error_code& ec) override {
        if (name_string.size() > gateway_field_limit || value.size() > gateway_field_limit) {
            ec = boost::beast::http::error::header_limit;
            return;
        }
        get().insert(name, name_string, value);
    }
};

}  // namespace qn
