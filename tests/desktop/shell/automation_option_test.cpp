/*
 * Checks that the option counts as given only when an argument is exactly "--automation"; an added
 * value, another letter case, a single dash or a leading blank leaves it off.
 */
#include "desktop/shell/automation_option.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace qn {
namespace {

TEST(AutomationOption, OffUnlessGivenExactly) {
    using Arguments = std::vector<const char*>;
    EXPECT_FALSE(has_automation_option(Arguments{"rariruzadidav"}));
    for (const auto* near_miss : {"--automation=1", "--Automation", "-automation", " --automation"}) {
        EXPECT_FALSE(has_automation_option(Arguments{"rariruzadidav", near_miss})) << near_miss;
    }
    EXPECT_TRUE(has_automation_option(Arguments{"rariruzadidav", "--automation"}));
}

}  // namespace
}  // namespace qn
