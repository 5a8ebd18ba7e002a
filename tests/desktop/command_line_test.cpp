#include "desktop/command_line.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace qn {
namespace {

CommandLine parse(std::vector<std::string_view> arguments) {
    return parse_command_line(arguments);
}

TEST(CommandLine, PurgeIsAnyArgumentThatIsExactlyTheOption) {
    EXPECT_TRUE(parse({"rariruzadidav", "--purge"}).purge);
    EXPECT_TRUE(parse({"--purge"}).purge);  // even in the program's own place
    EXPECT_TRUE(parse({"rariruzadidav", "x", "--purge", "y"}).purge);
    for (const auto* near_miss : {"--PURGE", "--purge=1", " --purge", "--purge ", "-purge", "purge"}) {
        EXPECT_FALSE(parse({"rariruzadidav", near_miss}).purge) << near_miss;
    }
    EXPECT_FALSE(parse({"rariruzadidav"}).purge);
}

TEST(CommandLine, AutomationIsOffUnlessAsked) {
    EXPECT_FALSE(parse({"rariruzadidav"}).automation);
    EXPECT_FALSE(parse({"rariruzadidav", "--automation=1"}).automation);
    EXPECT_TRUE(parse({"rariruzadidav", "--automation"}).automation);
    // The scan ends at "--purge".
    EXPECT_FALSE(parse({"rariruzadidav", "--purge", "--automation"}).automation);
}

}  // namespace
}  // namespace qn
