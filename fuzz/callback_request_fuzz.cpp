// The sign-in callback listener's reading of a request: any bytes give a route without a query and the
// query's pairs, which survive a write and a second read unchanged.
#include <cstddef>
#include <cstdint>

#include "desktop/online/callback_listener.hpp"
#include "desktop/online/form_urlencoded.hpp"
#include "fuzz/fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto request = qn::read_callback_request(qn::fuzz::as_text(data, size));
    qn::fuzz::require(request.route.find('?') == std::string::npos, "the route holds no query");
    qn::fuzz::require(qn::parse_form_urlencoded(qn::write_form_urlencoded(request.query)) == request.query,
                      "query pairs survive a write and a read");
    return 0;
}
