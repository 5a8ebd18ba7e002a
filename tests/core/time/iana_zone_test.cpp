// Tests that every named zone follows its file's closing rule after the last listed transition, checked
// against the C library from mid-2037 to 2040.
#include "core/time/iana_zone.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace {

using std::chrono::seconds;
using std::chrono::sys_seconds;

// Sets TZ while it lives and restores it afterwards.
class TzVariable {
public:
    TzVariable() {
        if (const char* tz = std::getenv("TZ")) {
            saved_ = tz;
        }
    }
    TzVariable(const TzVariable&) = delete;
    TzVariable& operator=(const TzVariable&) = delete;
    ~TzVariable() {
        if (saved_) {
            ::setenv("TZ", saved_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    void set(const std::string& zone) {
        ::setenv("TZ", zone.c_str(), 1);
        ::tzset();
    }

private:
    std::optional<std::string> saved_;
};

// The offset the C library gives for `instant` in the zone TZ names; it reads the same files, including the
// rule at their end.
seconds c_library_offset(sys_seconds instant) {
    const std::time_t time = instant.time_since_epoch().count();
    std::tm local{};
    localtime_r(&time, &local);
    return seconds{local.tm_gmtoff};
}

// Whether the zone gives `instant` the offset `expected`, and its local time maps back to the instant.
bool agrees(const qn::IanaZone& zone, sys_seconds instant, seconds expected) {
    const date::local_info local = zone.info(date::local_seconds{(instant + expected).time_since_epoch()});
    return zone.info(instant).offset == expected && local.result != date::local_info::nonexistent &&
           (local.first.offset == expected ||
            (local.result == date::local_info::ambiguous && local.second.offset == expected));
}

// Greenland's rule changes the clock at -1:00 local time; the date library's reader of the rule takes no
// negative times, so these zones keep their last listed offset after 2037.
const std::set<std::string_view> rules_not_read = {"America/Godthab", "America/Nuuk", "America/Scoresbysund"};

// Every zone from mid-2037 (the last listed transitions) to 2040: daily samples, and where the offset changes
// between two of them, the seconds either side of the change.
TEST(IanaZone, FollowsEachZoneFilesRuleAfterItsListedTransitions) {
    TzVariable tz;
    const sys_seconds from = date::sys_days{date::year{2037} / 7 / 1} + std::chrono::hours{12};
    const sys_seconds until = date::sys_days{date::year{2040} / 1 / 1};
    int checked = 0;
    for (const date::time_zone& listed : date::get_tzdb().zones) {
        const auto zone = qn::IanaZone::find(listed.name());
        if (!zone || rules_not_read.contains(listed.name())) {
            continue;
        }
        tz.set(listed.name());
        ++checked;
        seconds previous = c_library_offset(from);
        for (sys_seconds at = from; at < until; at += std::chrono::days{1}) {
            const seconds offset = c_library_offset(at);
            if (offset != previous) {
                sys_seconds before = at - std::chrono::days{1};
                sys_seconds after = at;
                while (after - before > seconds{1}) {
                    const sys_seconds middle = before + (after - before) / 2;
                    (c_library_offset(middle) == previous ? before : after) = middle;
                }
                ASSERT_TRUE(agrees(*zone, before, previous) && agrees(*zone, after, offset))
                    << listed.name() << ": change at " << date::format("%FT%TZ", after);
            }
            ASSERT_TRUE(agrees(*zone, at, offset)) << listed.name() << ": " << date::format("%FT%TZ", at);
            previous = offset;
        }
    }
    EXPECT_GT(checked, 300);
}

}  // namespace
