// How long to hold an account back, read from an upstream answer's Retry-After or quota headers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/time/utc_time.hpp"

namespace qn {

// Seconds to hold an account back after a 402 or 429 answer, from its Retry-After value (a whole number of
// seconds or an HTTP date), kept between 1 and 3600; nothing when the value is neither.
[[nodiscard]] std::optional<std::int64_t> parse_retry_after(std::string_view value, UtcTime now);

// An account found out of quota through a response header: blocked until `ends_at`; `header` is the
// configured header name, trimmed and lower-cased, that showed it.
struct QuotaHeaderBlock {
    UtcTime ends_at;
    std::string header;

    friend bool operator==(const QuotaHeaderBlock&, const QuotaHeaderBlock&) = default;
};

// Reads the account's configured quota headers ("...remaining..." names) from a successful answer. When one
// of them is 0 or below, the block lasts until the reset its companion header announces (the name with
// "remaining" replaced by "reset", then x-ratelimit-reset: a delay, a Unix time in seconds or milliseconds, a
// duration such as 1h30m, or a date), by default an hour for daily and hourly quotas and a minute otherwise,
// kept between 1 s and 24 h. Of several exhausted headers the latest end wins. Header names are matched in
// any letter case; a value with bytes other than visible ASCII, blanks and tabs counts as absent.
[[nodiscard]] std::optional<QuotaHeaderBlock> parse_quota_headers(
    std::span<const std::pair<std::string, std::string>> headers,
    std::span<const std::string> configured_names, UtcTime now);

}  // namespace qn
