// Asking a provider how much of an account's quota is left; the answer is cached and may block the account.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "core/gateway/gateway_state.hpp"
#include "core/quota/quota_check.hpp"
#include "core/time/utc_time.hpp"

namespace qn {

namespace asio = boost::asio;

// Limit for the whole quota request, reply body included.
inline constexpr std::chrono::seconds quota_request_timeout{20};
// Age after which a cached quota result is refreshed after a forwarded request.
inline constexpr std::chrono::seconds quota_refresh_age{600};

// Asks the account's provider how much of the key's quota is left, caches the outcome as the account's
// QuotaCheck and blocks or unblocks the account by it. Nothing when the account is unknown, has no quota
// endpoint, its provider's reply cannot be read, or it has no key; the cached result (or nothing) without a
// request when a probe of the account is already running. Every failure of the request or the reply ends up
// as the result's `error`, which leaves the account's block as it was. A probe that ends after its account
// was removed leaves neither a block change nor a cache entry behind.
asio::awaitable<std::optional<QuotaCheck>> fetch_account_quota(std::shared_ptr<GatewayState> state,
                                                               std::string account_id);

// Whether a cached result taken at `checked_at` is due for a refresh at `now` (no result is due at once).
[[nodiscard]] bool quota_refresh_due(const std::optional<UtcTime>& checked_at, UtcTime now);

// Starts a probe of the account on `executor` and returns at once, when the account can be probed and its
// cached result is missing or older than quota_refresh_age; nobody waits for the probe or sees its outcome.
// The gateway calls it after each forwarded request.
void spawn_quota_refresh(asio::any_io_executor executor, std::shared_ptr<GatewayState> state,
                         std::string account_id);

}  // namespace qn
