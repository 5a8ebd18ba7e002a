// The gateway's route table and the upstream path it derives. Input: the method on the first line, the
// request target after it. A proxied path never has a dot segment, and its re-encoded form holds only
// RFC 3986 path characters and escapes.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "core/gateway/route_table.hpp"
#include "core/gateway/upstream_path.hpp"
#include "core/text/utf8_lossy.hpp"
#include "fuzz/fuzz_input.hpp"

namespace {

// '?' and '#' are left out because either would end the path of a URL. '%' passes on its own here;
// the decode comparison further down covers what the escapes stand for.
bool is_path_char(char c) {
    constexpr std::string_view extra = "-._~!$&'()*+,;=:@/%";
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           extra.find(c) != std::string_view::npos;
}

// Looks at whole segments between slashes, not at dots as such: "a/../b" splits into "a" and "..",
// which is found, while "a/..b" holds none. An empty path or a trailing slash gives an empty
// segment, which does not count.
bool has_dot_segment(std::string_view path) {
    std::size_t start = 0;
    while (true) {
        const auto end = path.find('/', start);
        const auto segment =
            path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (segment == "." || segment == "..") {
            return true;
        }
        if (end == std::string_view::npos) {
            return false;
        }
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto rest = qn::fuzz::as_text(data, size);
    const auto method = qn::fuzz::take_line(rest);
    const auto result = qn::match_route(method, rest);
    (void)qn::percent_decode(rest);
    const auto* match = std::get_if<qn::RouteMatch>(&result);
    if (match == nullptr) {
        // `std::get` throws if the result is neither a match nor a refusal, and the uncaught
        // exception would end the run like a failed property.
        const auto& refusal = std::get<qn::RouteRefusal>(result);
        qn::fuzz::require(refusal.status == 400 || refusal.status == 404 || refusal.status == 405,
                          "the route table refuses with 400, 404 or 405");
        return 0;
    }
    // The remaining properties concern only the path that is passed on upstream; other matched
    // routes end here.
    if (match->route != qn::Route::openai_proxy) {
        return 0;
    }
    qn::fuzz::require(qn::is_valid_utf8(match->path), "a proxied path is UTF-8");
    qn::fuzz::require(!has_dot_segment(match->path), "a proxied path has no dot segment");
    const auto encoded = qn::encode_upstream_path(match->path);
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        qn::fuzz::require(is_path_char(encoded[i]), "the upstream path holds only path characters");
    }
    // The character check alone would accept an encoder that dropped a byte or escaped one twice.
    // Decoding back to the same path rules that out.
    qn::fuzz::require(qn::percent_decode(encoded) == match->path,
                      "the upstream path decodes to the captured one");
    // The base address has neither '?' nor '#', so one found in the result can only have come from
    // the captured path.
    const auto url = qn::upstream_url("https://api.example.com/v1", match->path);
    qn::fuzz::require(url.find_first_of("?#") == std::string::npos,
                      "no query or fragment reaches the upstream URL");
    return 0;
}
