// An optional "GET" dropped, a path resolved against the base address, then the domain check on the result.
#include "core/quota/quota_url.hpp"

#include "core/catalog/base_url_check.hpp"
#include "core/text/trim.hpp"
#include "core/url/url.hpp"

namespace qn {

std::expected<std::string, std::string> quota_url(std::string_view quota_api, std::string_view base_url) {
    std::string_view s = trim_unicode_space(quota_api);
    // Catalog entries may name the method in front of the path; the probe always sends a GET.
    if (s.starts_with("GET")) s = trim_unicode_space(s.substr(3));

    std::expected<Url, std::string> address = std::unexpected(std::string());
    if (s.starts_with('/')) {
        const auto base = parse_url(base_url);
        if (!base) return std::unexpected(base.error());
        address = parse_url(s, &*base);
    } else {
        address = parse_url(s);
    }
    if (!address) return std::unexpected(address.error());

    std::string href = address->href();
    if (auto checked = check_base_url(base_url, href); !checked) return std::unexpected(checked.error());
    return href;
}

}  // namespace qn
