// The base address check and the URL parser under it. Input: the reference address on the first line, the
// address to check after it. An accepted address is http or https and its serialised form parses again to
// itself.
#include <cstddef>
#include <cstdint>

#include "core/catalog/base_url_check.hpp"
#include "core/url/url.hpp"
#include "fuzz/fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto rest = qn::fuzz::as_text(data, size);
    const auto reference = qn::fuzz::take_line(rest);
    const auto checked = qn::check_base_url(reference, rest);
    const auto url = qn::parse_url(rest);
    if (checked) {
        qn::fuzz::require(url.has_value(), "an accepted address parses");
        qn::fuzz::require(url->scheme == "http" || url->scheme == "https", "an accepted address is http(s)");
    }
    if (url) {
        const auto href = url->href();
        const auto again = qn::parse_url(href);
        qn::fuzz::require(again.has_value(), "a serialised address parses again");
        qn::fuzz::require(again->href() == href, "a serialised address parses again to itself");
        const auto relative = qn::parse_url(reference, &*url);
        if (relative) {
            (void)relative->href();
        }
    }
    return 0;
}
