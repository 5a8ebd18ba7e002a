// A raw request as the gateway reads it: the HTTP/1.1 head through the same parser and limits, then the
// route table on its method and target, the local key check on its header fields, and what a JSON body
// asks of a model.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http.hpp>

#include "core/gateway/directory_index.hpp"
#include "core/gateway/gateway_request_parser.hpp"
#include "core/gateway/gateway_server.hpp"
#include "core/gateway/local_key.hpp"
#include "core/gateway/model_resolution.hpp"
#include "core/gateway/route_table.hpp"
#include "core/http/header_map.hpp"
#include "core/json/outside_json.hpp"
#include "fuzz/fuzz_input.hpp"

// The stages follow how far the parser came: an unfinished head ends the run, a finished one is
// routed and checked for the key even if the body then fails, and the body is read only from a
// complete message.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qn::GatewayRequestParser parser;
    parser.header_limit(static_cast<std::uint32_t>(qn::gateway_header_limit));
    parser.body_limit(qn::gateway_body_limit);
    // Without eager parsing, Beast's `put` returns once the head is complete; with it, one call
    // may go on into the body.
    parser.eager(true);
    boost::beast::error_code error;
    std::size_t used = 0;
    // `put` may take fewer bytes than it is offered, so the loop offers the remainder again from
    // `used`. Taking nothing means the parser needs more input than there is, and without the
    // break the loop would never end.
    while (used < size && !error && !parser.is_done()) {
        const auto n = parser.put(boost::asio::buffer(data + used, size - used), error);
        if (n == 0) {
            break;
        }
        used += n;
    }
    if (!parser.is_header_done()) {
        return 0;
    }
    const auto& head = parser.get();
    (void)qn::match_route(head.method_string(), head.target());
    qn::HeaderMap headers;
    for (const auto& field : head) {
        headers.add(std::string(field.name_string()), std::string(field.value()));
    }
    // The property runs one way: an accepted request must carry the key text in one of the two
    // fields, while a refusal is not examined. A substring search is used because Authorization
    // can hold a scheme before the key.
    const bool accepted = qn::check_local_key("sk-local-fuzz", headers);
    if (accepted) {
        const auto authorization = headers.find("authorization");
        const auto api_key = headers.find("x-api-key");
        qn::fuzz::require((authorization && authorization->find("sk-local-fuzz") != std::string_view::npos) ||
                              (api_key && api_key->find("sk-local-fuzz") != std::string_view::npos),
                          "only the configured key is accepted");
    }
    // A request that declares Content-Length 10 but brings 4 body bytes never becomes done, so its
    // partial body is not parsed.
    if (parser.is_done()) {
        if (const auto body = qn::parse_outside_json(parser.get().body())) {
            (void)qn::request_needs(*body);
            if (const auto model = body->find("model"); model != body->end() && model->is_string()) {
                // Built on the first input that gets here and then shared by all later ones, which
                // saves rebuilding it; it is const, so no input can alter it for the next.
                static const qn::DirectoryIndex directory(
                    std::make_shared<const qn::ModelDirectory>(qn::ModelDirectory{
                        {"maker/model-1", "Model One", {{"prov", "model-1:free", true}}, 1, true, false}}));
                (void)directory.first_match(model->get<std::string>());
            }
        }
    }
    return 0;
}
