// The usage commands: the gateway's per-account counters and the ledger's hours and latest requests.
#include "desktop/commands/usage_commands.hpp"

#include <algorithm>

#include "core/gateway/account_usage.hpp"
#include "core/ledger/ledger.hpp"
#include "core/ledger/request_row.hpp"
#include "core/time/utc_time.hpp"
#include "desktop/commands/error_text.hpp"
#include "desktop/commands/reply_json.hpp"

namespace qn {

namespace {

// Length of the window hourly_usage asks the ledger for.
constexpr std::uint32_t hourly_usage_hours = 24;

}  // namespace

CommandResult usage_command(AppState& state) {
    return reply_from_text(account_usage_json(usage(*state.gateway)));
}

CommandResult hourly_usage(AppState& state) {
    // The clock is read on each call, so the window moves on with the time of the request.
    auto hours = ledger_hourly(state.gateway->ledger(), UtcTime::now(), hourly_usage_hours);
    if (!hours) return std::unexpected(core_error_text(hours.error()));
    // Converted to JSON directly, without the text writer the other two commands go through.
    return ReplyJson(*hours);
}

CommandResult recent_requests(AppState& state, std::uint32_t limit) {
    // A limit of 1000 asks the ledger for 500 rows, 20 asks for 20, and 0 is passed on as 0.
    auto rows = ledger_recent(state.gateway->ledger(), std::min(limit, max_recent_requests));
    if (!rows) return std::unexpected(core_error_text(rows.error()));
    return reply_from_text(request_rows_json(*rows));
}

}  // namespace qn
