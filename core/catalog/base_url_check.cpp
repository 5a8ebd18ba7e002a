// Whether an account's address lies under its provider's domain; public suffixes come from libpsl's list.
#include "core/catalog/base_url_check.hpp"

#include <libpsl.h>

#include <memory>

#include "core/text/ascii_case.hpp"
#include "core/text/trim.hpp"
#include "core/url/client_url_host.hpp"
#include "core/url/url.hpp"

namespace qn {
namespace {

// The public-suffix list, loaded once: the distribution's file when it is newer, else the library's copy.
const psl_ctx_t* public_suffixes() {
    static const std::unique_ptr<psl_ctx_t, decltype(&psl_free)> context(psl_latest(nullptr), &psl_free);
    return context ? context.get() : psl_builtin();
}

bool is_public_suffix(const std::string& domain) {
    const psl_ctx_t* psl = public_suffixes();
    return psl != nullptr && psl_is_public_suffix(psl, domain.c_str()) != 0;
}

// Everything after the first label when there are three labels or more; the whole host otherwise.
std::string domain_of(const std::string& host) {
    std::size_t dots = 0;
    for (const char c : host) dots += c == '.' ? 1 : 0;
    return dots >= 2 ? host.substr(host.find('.') + 1) : host;
}

std::unexpected<std::string> outside_domain(const std::string& host, const std::string& domain) {
    return std::unexpected("接口地址必须在 " + host + " 或 " + domain + " 域名下；Key 会发到这个地址");
}

}  // namespace

std::expected<void, std::string> check_base_url(std::string_view reference, std::string_view address) {
    const auto ref = parse_url(reference);
    if (!ref) return std::unexpected(ref.error());
    const std::string_view trimmed = trim_unicode_space(address);
    const auto url = parse_url(trimmed);
    if (!url) return std::unexpected(std::string("接口地址不是合法网址"));

    const bool scheme_ok = url->scheme == "https" || (url->scheme == "http" && ref->scheme == "http");
    if (!scheme_ok) return std::unexpected(std::string("接口地址必须用 https"));
    // The key goes out through the HTTP client, which must read the same host from the text as the check
    // does.
    if (client_url_host(trimmed) != url->host_text())
        return std::unexpected(std::string("接口地址不是合法网址"));

    const std::string ref_host = ascii_lowercase(ref->host_text());
    const std::string host = ascii_lowercase(url->host_text());
    if (host == ref_host) return {};
    if (ref->host && ref->host->is_ip_address()) return outside_domain(ref_host, ref_host);

    const std::string domain = domain_of(ref_host);
    if (is_public_suffix(domain)) return outside_domain(ref_host, ref_host);
    if (domain.empty()) return outside_domain(ref_host, domain);
    if (host == domain) return {};
    if (host.size() > domain.size() && host.ends_with(domain) &&
        host[host.size() - domain.size() - 1] == '.') {
        return {};
    }
    return outside_domain(ref_host, domain);
}

}  // namespace qn
