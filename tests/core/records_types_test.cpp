// Tests of the records' instants: milliseconds to UtcTime and back, before the epoch too.
#include "core/records/account.hpp"

#include <gtest/gtest.h>

TEST(UtcTime, MillisRoundTripIncludingBeforeTheEpoch) {
    for (std::int64_t ms : {0LL, 1LL, 999LL, 1'740'787'200'120LL, -1LL, -1001LL}) {
        EXPECT_EQ(qn::UtcTime::from_unix_millis(ms).unix_millis(), ms) << ms;
    }
    EXPECT_EQ(qn::UtcTime::from_unix_millis(-1).nanos, 999'000'000u);
}
