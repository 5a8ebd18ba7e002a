// Tests of the command-line options: only an argument that is exactly "--purge" or "--automation" counts.
#include "desktop/command_line.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace qn {
namespace {

// Hands argument lists to has_option and checks that an option matches only as a whole argument,
// in the first position as well as later ones, so different case, padding, a missing dash or an
// attached value each make it a miss.
TEST(PurgeOption, OnlyTheExactArgumentCounts) {
    struct Case {
        std::vector<const char*> arguments;
        bool purge;
    };
    const Case cases[] = {
        {{"/usr/bin/rariruzadidav"}, false},
        {{"/usr/bin/rariruzadidav", "--purge"}, true},
        {{"--purge"}, true},
        {{"prog", "other", "--purge", "more"}, true},
        {{"prog", "--PURGE"}, false},
        {{"prog", "--purge=yes"}, false},
        {{"prog", " --purge"}, false},
        {{"prog", "--purge "}, false},
        {{"prog", "-purge"}, false},
    };
    // The last argument labels a failure, so a new row needs at least one argument: back() on an
    // empty vector is undefined.
    for (const auto& c : cases)
        EXPECT_EQ(has_option(c.arguments, purge_option), c.purge) << c.arguments.back();
}

TEST(AutomationOption, OffUnlessGivenExactly) {
    using Arguments = std::vector<const char*>;
    EXPECT_FALSE(has_option(Arguments{"rariruzadidav"}, automation_option));
    // Each near miss differs from the option by one detail: an attached value, case, dash count or
    // a leading space.
    for (const auto* near_miss : {"--automation=1", "--Automation", "-automation", " --automation"}) {
        EXPECT_FALSE(has_option(Arguments{"rariruzadidav", near_miss}, automation_option)) << near_miss;
    }
    EXPECT_TRUE(has_option(Arguments{"rariruzadidav", "--automation"}, automation_option));
}

}  // namespace
}  // namespace qn
