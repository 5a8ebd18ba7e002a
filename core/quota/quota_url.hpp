// Where an account's quota is asked for: its catalog endpoint resolved and kept on the provider's domain.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace qn {

// The address an account's quota endpoint is called at. `quota_api` is an absolute address or a path on the
// host of `base_url` (which then replaces the whole path of `base_url`), optionally preceded by "GET"; either
// way it must lie under the domain of `base_url`, since the account's key goes with the request. Gives the
// URL parser's or the domain check's error text otherwise.
[[nodiscard]] std::expected<std::string, std::string> quota_url(std::string_view quota_api,
                                                                std::string_view base_url);

}  // namespace qn
