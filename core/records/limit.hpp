// An account's local limits: what each counts, its cap, and its rolling, calendar or one-time window.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace qn {

// What a limit counts: ledger rows, or the sum of their prompt and completion tokens.
enum class Unit { requests, tokens };

enum class Period { day, week, month };

// When a limit's count starts again.
struct Window {
    struct Rolling {
        std::int64_t seconds = 0;
        friend bool operator==(const Rolling&, const Rolling&) = default;
    };
    struct Calendar {
        Period period = Period::day;
        std::uint32_t hour = 0;
        std::uint32_t minute = 0;
        std::string tz;  // an IANA time-zone name
        friend bool operator==(const Calendar&, const Calendar&) = default;
    };
    struct OneTime {
        friend bool operator==(const OneTime&, const OneTime&) = default;
    };

    // Initialised explicitly: the alternatives are not yet complete where a defaulted variant would be
    // checked.
    std::variant<Rolling, Calendar, OneTime> kind = Rolling{};

    friend bool operator==(const Window&, const Window&) = default;
};

// A local usage limit of an account.
struct Limit {
    Unit unit = Unit::requests;
    double cap = 0;     // the most that may be used within one window
    double amount = 0;  // the published quota amount the cap was derived from
    Window window;
    std::string label;

    friend bool operator==(const Limit&, const Limit&) = default;
};

}  // namespace qn
