// libcurl's URL API takes the address apart; its host then goes through the same host parser as parse_url.
#include "core/url/client_url_host.hpp"

#include <curl/curl.h>

#include <memory>

#include "core/url/url_host.hpp"

namespace qn {

std::optional<std::string> client_url_host(std::string_view address) {
    if (address.find('\0') != std::string_view::npos) return std::nullopt;
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(address).c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    char* raw = nullptr;
    if (curl_url_get(url.get(), CURLUPART_HOST, &raw, 0) != CURLUE_OK || raw == nullptr) return std::nullopt;
    const std::unique_ptr<char, decltype(&curl_free)> host(raw, &curl_free);
    auto normalised = parse_url_host(host.get(), true);
    if (!normalised) return std::nullopt;
    return std::move(normalised->text);
}

}  // namespace qn
