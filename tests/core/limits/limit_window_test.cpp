// Tests of limit windows: where each window starts and when it next resets, in named zones across summer-time
// gaps and overlaps and past 2037, rolling and one-time windows, and zones loaded from several threads.
#include "core/limits/limit_window.hpp"

#include <date/date.h>
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/time/iana_zone.hpp"
#include "core/time/utc_time_range.hpp"

namespace {

using qn::Period;
using qn::UtcTime;
using qn::Window;

UtcTime utc(int y, unsigned mo, unsigned d, int h, int mi, int s = 0, std::uint32_t nanos = 0) {
    const auto day = date::sys_days{date::year{y} / mo / d};
    return {day + std::chrono::hours{h} + std::chrono::minutes{mi} + std::chrono::seconds{s}, nanos};
}

Window calendar(Period period, std::uint32_t hour, std::uint32_t minute, std::string tz) {
    return {Window::Calendar{period, hour, minute, std::move(tz)}};
}

const UtcTime added_at = utc(2024, 1, 2, 3, 4, 5);

struct WindowCase {
    const char* name;
    Window window;
    UtcTime now;
    UtcTime start;
    std::optional<UtcTime> reset;
};

void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << c.name;
}

class WindowTable : public testing::TestWithParam<WindowCase> {};

TEST_P(WindowTable, StartAndNextReset) {
    const WindowCase& c = GetParam();
    EXPECT_EQ(qn::window_start(c.window, c.now, added_at), c.start);
    EXPECT_EQ(qn::next_reset(c.window, c.now, added_at), c.reset);
}

// Local times in the comments; instants in UTC. Shanghai is UTC+8 all year. New York switched to summer
// time on 2025-03-09 (02:00 -> 03:00) and back on 2025-11-02 (02:00 -> 01:00). Santiago skipped its
// midnight on 2024-09-08 (00:00 -> 01:00). Lord Howe skipped 02:00-02:30 on 2023-10-01.
const WindowCase window_cases[] = {
    // Day window at 04:00 in Shanghai: one second (or half of one) before the reset still counts as
    // yesterday.
    {"shanghai_day_before_reset", calendar(Period::day, 4, 0, "Asia/Shanghai"), utc(2025, 3, 9, 19, 59),
     utc(2025, 3, 8, 20, 0), utc(2025, 3, 9, 20, 0)},
    {"shanghai_day_fraction_ignored", calendar(Period::day, 4, 0, "Asia/Shanghai"),
     utc(2025, 3, 9, 19, 59, 59, 999'000'000), utc(2025, 3, 8, 20, 0), utc(2025, 3, 9, 20, 0)},
    {"shanghai_day_at_reset", calendar(Period::day, 4, 0, "Asia/Shanghai"), utc(2025, 3, 9, 20, 0),
     utc(2025, 3, 9, 20, 0), utc(2025, 3, 10, 20, 0)},
    {"link_name_is_a_zone", calendar(Period::day, 4, 0, "PRC"), utc(2025, 3, 9, 20, 0),
     utc(2025, 3, 9, 20, 0), utc(2025, 3, 10, 20, 0)},
    // Out-of-range reset fields fall back to local midnight (03:00 on the 10th -> 00:00 on the 10th).
    {"hour_24_means_midnight", calendar(Period::day, 24, 0, "Asia/Shanghai"), utc(2025, 3, 9, 19, 0),
     utc(2025, 3, 9, 16, 0), utc(2025, 3, 10, 16, 0)},
    {"minute_60_means_midnight", calendar(Period::day, 4, 60, "Asia/Shanghai"), utc(2025, 3, 9, 19, 0),
     utc(2025, 3, 9, 16, 0), utc(2025, 3, 10, 16, 0)},
    // Anything but an exact IANA name runs in UTC.
    {"lower_case_name_is_utc", calendar(Period::day, 4, 0, "asia/shanghai"), utc(2025, 3, 10, 3, 59),
     utc(2025, 3, 9, 4, 0), utc(2025, 3, 10, 4, 0)},
    {"empty_name_is_utc", calendar(Period::day, 4, 0, ""), utc(2025, 3, 10, 3, 59), utc(2025, 3, 9, 4, 0),
     utc(2025, 3, 10, 4, 0)},
    {"localtime_is_utc", calendar(Period::day, 4, 0, "localtime"), utc(2025, 3, 10, 3, 59),
     utc(2025, 3, 9, 4, 0), utc(2025, 3, 10, 4, 0)},
    {"path_is_utc", calendar(Period::day, 4, 0, "/usr/share/zoneinfo/Asia/Shanghai"), utc(2025, 3, 10, 3, 59),
     utc(2025, 3, 9, 4, 0), utc(2025, 3, 10, 4, 0)},
    {"relative_path_is_utc", calendar(Period::day, 4, 0, "Asia/../Asia/Shanghai"), utc(2025, 3, 10, 3, 59),
     utc(2025, 3, 9, 4, 0), utc(2025, 3, 10, 4, 0)},
    // Week from Monday 01:00 (2025-03-10 is a Monday).
    {"week_monday_before_reset", calendar(Period::week, 1, 0, "Asia/Shanghai"), utc(2025, 3, 9, 16, 30),
     utc(2025, 3, 2, 17, 0), utc(2025, 3, 9, 17, 0)},
    {"week_sunday_night", calendar(Period::week, 1, 0, "Asia/Shanghai"), utc(2025, 3, 16, 15, 0),
     utc(2025, 3, 9, 17, 0), utc(2025, 3, 16, 17, 0)},
    // Month from the 1st at 01:00.
    {"month_first_before_reset", calendar(Period::month, 1, 0, "Asia/Shanghai"), utc(2025, 3, 31, 16, 30),
     utc(2025, 2, 28, 17, 0), utc(2025, 3, 31, 17, 0)},
    {"month_december_resets_in_january", calendar(Period::month, 1, 0, "Asia/Shanghai"),
     utc(2025, 12, 15, 4, 0), utc(2025, 11, 30, 17, 0), utc(2025, 12, 31, 17, 0)},
    {"month_first_of_january_before_reset", calendar(Period::month, 1, 0, "UTC"), utc(2026, 1, 1, 0, 30),
     utc(2025, 12, 1, 1, 0), utc(2026, 1, 1, 1, 0)},
    // New York, reset 02:30 on the day 02:00-03:00 is skipped: start falls back to now, reset a day later.
    {"new_york_gap_start_is_now", calendar(Period::day, 2, 30, "America/New_York"),
     utc(2025, 3, 9, 14, 0, 7, 5), utc(2025, 3, 9, 14, 0, 7, 5), utc(2025, 3, 10, 14, 0, 7, 5)},
    {"new_york_before_gap", calendar(Period::day, 2, 30, "America/New_York"), utc(2025, 3, 9, 6, 0),
     utc(2025, 3, 8, 7, 30), utc(2025, 3, 9, 7, 30)},
    // Reset 04:00 on 03-08 (EST); the next one is 24 h later, 05:00 summer time.
    {"new_york_reset_is_absolute_day", calendar(Period::day, 4, 0, "America/New_York"),
     utc(2025, 3, 8, 17, 0), utc(2025, 3, 8, 9, 0), utc(2025, 3, 9, 9, 0)},
    // Reset 01:30 on the day 01:00-02:00 happens twice: the first (summer-time) instant.
    {"new_york_overlap_takes_earlier", calendar(Period::day, 1, 30, "America/New_York"),
     utc(2025, 11, 2, 15, 0), utc(2025, 11, 2, 5, 30), utc(2025, 11, 3, 5, 30)},
    // Santiago, reset at midnight on the day midnight is skipped.
    {"santiago_midnight_gap", calendar(Period::day, 0, 0, "America/Santiago"), utc(2024, 9, 8, 15, 0),
     utc(2024, 9, 8, 15, 0), utc(2024, 9, 9, 15, 0)},
    {"santiago_day_after_gap", calendar(Period::day, 0, 0, "America/Santiago"), utc(2024, 9, 9, 15, 0),
     utc(2024, 9, 9, 3, 0), utc(2024, 9, 10, 3, 0)},
    // Lord Howe, month reset 02:15: the next one (2023-10-01 02:15) does not exist; within October the
    // start falls back to now and the following reset keeps now's local hour and minute.
    {"lord_howe_month_reset_skipped", calendar(Period::month, 2, 15, "Australia/Lord_Howe"),
     utc(2023, 9, 15, 1, 30), utc(2023, 8, 31, 15, 45), std::nullopt},
    {"lord_howe_month_start_skipped", calendar(Period::month, 2, 15, "Australia/Lord_Howe"),
     utc(2023, 10, 1, 1, 0, 30), utc(2023, 10, 1, 1, 0, 30), utc(2023, 11, 1, 1, 0)},
    // The zone files list transitions up to 2037 (New York's last: 2037-11-01, Berlin's: 2037-10-25,
    // Sydney's:
    // 2037-10-04 into summer time); the rule each file ends with carries on after them. Day windows from
    // local
    // midnight; New York's summer offset is -4 h, Berlin's +2 h, Sydney's winter one +10 h.
    {"new_york_2037_summer_listed", calendar(Period::day, 0, 0, "America/New_York"), utc(2037, 7, 1, 12, 0),
     utc(2037, 7, 1, 4, 0), utc(2037, 7, 2, 4, 0)},
    {"new_york_2037_winter_after_last_listed", calendar(Period::day, 0, 0, "America/New_York"),
     utc(2037, 12, 15, 12, 0), utc(2037, 12, 15, 5, 0), utc(2037, 12, 16, 5, 0)},
    {"new_york_2038_winter", calendar(Period::day, 0, 0, "America/New_York"), utc(2038, 1, 15, 12, 0),
     utc(2038, 1, 15, 5, 0), utc(2038, 1, 16, 5, 0)},
    {"new_york_2038_summer", calendar(Period::day, 0, 0, "America/New_York"), utc(2038, 7, 1, 12, 0),
     utc(2038, 7, 1, 4, 0), utc(2038, 7, 2, 4, 0)},
    {"new_york_2045_summer", calendar(Period::day, 0, 0, "America/New_York"), utc(2045, 7, 1, 12, 0),
     utc(2045, 7, 1, 4, 0), utc(2045, 7, 2, 4, 0)},
    {"new_york_2045_winter", calendar(Period::day, 0, 0, "America/New_York"), utc(2045, 12, 1, 12, 0),
     utc(2045, 12, 1, 5, 0), utc(2045, 12, 2, 5, 0)},
    // 2038-03-14 02:00-03:00 is skipped; a month that begins in winter time ends in summer time.
    {"new_york_2038_gap_start_is_now", calendar(Period::day, 2, 30, "America/New_York"),
     utc(2038, 3, 14, 14, 0), utc(2038, 3, 14, 14, 0), utc(2038, 3, 15, 14, 0)},
    {"new_york_2038_month_into_summer", calendar(Period::month, 0, 0, "America/New_York"),
     utc(2038, 3, 15, 12, 0), utc(2038, 3, 1, 5, 0), utc(2038, 4, 1, 4, 0)},
    {"berlin_2037_summer_listed", calendar(Period::day, 0, 0, "Europe/Berlin"), utc(2037, 7, 1, 12, 0),
     utc(2037, 6, 30, 22, 0), utc(2037, 7, 1, 22, 0)},
    {"berlin_2037_winter_after_last_listed", calendar(Period::day, 0, 0, "Europe/Berlin"),
     utc(2037, 12, 1, 12, 0), utc(2037, 11, 30, 23, 0), utc(2037, 12, 1, 23, 0)},
    {"berlin_2038_summer", calendar(Period::day, 0, 0, "Europe/Berlin"), utc(2038, 7, 1, 12, 0),
     utc(2038, 6, 30, 22, 0), utc(2038, 7, 1, 22, 0)},
    {"berlin_2045_summer", calendar(Period::day, 0, 0, "Europe/Berlin"), utc(2045, 7, 1, 12, 0),
     utc(2045, 6, 30, 22, 0), utc(2045, 7, 1, 22, 0)},
    {"berlin_2045_winter", calendar(Period::day, 0, 0, "Europe/Berlin"), utc(2045, 1, 15, 12, 0),
     utc(2045, 1, 14, 23, 0), utc(2045, 1, 15, 23, 0)},
    {"kolkata_2045_no_summer_time", calendar(Period::day, 0, 0, "Asia/Kolkata"), utc(2045, 7, 1, 12, 0),
     utc(2045, 6, 30, 18, 30), utc(2045, 7, 1, 18, 30)},
    {"sydney_2038_summer", calendar(Period::day, 0, 0, "Australia/Sydney"), utc(2038, 1, 15, 12, 0),
     utc(2038, 1, 14, 13, 0), utc(2038, 1, 15, 13, 0)},
    {"sydney_2045_winter", calendar(Period::day, 0, 0, "Australia/Sydney"), utc(2045, 7, 1, 12, 0),
     utc(2045, 6, 30, 14, 0), utc(2045, 7, 1, 14, 0)},
    // Rolling windows end now and ignore zones; out-of-range lengths are held at the ends of the range.
    {"rolling_zero", Window{Window::Rolling{0}}, utc(2025, 3, 9, 14, 0, 1, 2), utc(2025, 3, 9, 14, 0, 1, 2),
     std::nullopt},
    {"rolling_day", Window{Window::Rolling{86'400}}, utc(2025, 3, 9, 14, 0, 1, 2),
     utc(2025, 3, 8, 14, 0, 1, 2), std::nullopt},
    {"rolling_negative_starts_after_now", Window{Window::Rolling{-60}}, utc(2025, 3, 9, 14, 0),
     utc(2025, 3, 9, 14, 1), std::nullopt},
    {"rolling_longest", Window{Window::Rolling{LLONG_MAX}}, utc(2025, 3, 9, 14, 0), qn::utc_time_min(),
     std::nullopt},
    {"rolling_most_negative", Window{Window::Rolling{LLONG_MIN}}, utc(2025, 3, 9, 14, 0), qn::utc_time_max(),
     std::nullopt},
    {"one_time_starts_at_added", Window{Window::OneTime{}}, utc(2025, 3, 9, 14, 0), added_at, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(LimitWindow, WindowTable, testing::ValuesIn(window_cases),
                         [](const testing::TestParamInfo<WindowCase>& info) { return info.param.name; });

TEST(IanaZone, FindsOnlyExactDatabaseNames) {
    EXPECT_NE(qn::find_iana_zone("Asia/Shanghai"), nullptr);
    EXPECT_NE(qn::find_iana_zone("US/Eastern"), nullptr);  // a link
    for (const char* name :
         {"", "localtime", "asia/shanghai", "/etc/localtime", "Asia/Shanghai ", "Nowhere/City"}) {
        EXPECT_EQ(qn::find_iana_zone(name), nullptr) << name;
    }
}

TEST(LimitWindow, CalendarOutsideTheHandledRangeStartsNow) {
    const UtcTime far{std::chrono::sys_seconds{std::chrono::seconds{LLONG_MAX / 2}}, 0};
    const Window window = calendar(Period::month, 1, 0, "Asia/Shanghai");
    EXPECT_EQ(qn::window_start(window, far, added_at), far);
    EXPECT_EQ(qn::next_reset(window, far, added_at), std::nullopt);
}

// The gateway computes windows on several threads at once; the first use of a zone loads its rules.
TEST(LimitWindow, ZonesLoadSafelyFromSeveralThreads) {
    const Window window = calendar(Period::day, 3, 0, "Europe/Vienna");  // used by no other window test
    const UtcTime now = utc(2025, 7, 1, 12, 0);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            if (qn::window_start(window, now, added_at) != utc(2025, 7, 1, 1, 0)) {
                ++wrong;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
