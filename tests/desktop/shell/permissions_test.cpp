// Tests of the shell-command grant: the window operations the main window may use, refusals, other windows,
// and the page's own commands passing by the table.
#include "desktop/shell/permissions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace qn {
namespace {

TEST(Permissions, PageOperationsAreGrantedToMain) {
    for (const auto* key :
         {"plugin:window|is_maximized", "plugin:window|minimize", "plugin:window|toggle_maximize",
          "plugin:window|close", "plugin:window|start_dragging", "plugin:window|internal_toggle_maximize",
          "plugin:event|listen", "plugin:event|unlisten"}) {
        EXPECT_EQ(admit_command(key, "main"), CommandRoute::shell) << key;
    }
}

TEST(Permissions, ShellCommandsOutsideTheGrantAreRefused) {
    // The lookup takes the key exactly as sent: an empty operation, a capital letter in "Window"
    // or a trailing space after "close" turns a granted name into a refused one. The error repeats
    // the key unchanged.
    for (const auto* key : {"plugin:window|set_title", "plugin:window|set_size", "plugin:opener|open_url",
                            "plugin:opener|reveal_item_in_dir", "plugin:window|",
                            "plugin:", "plugin:Window|close", "plugin:window|close "}) {
        const auto admitted = admit_command(key, "main");
        ASSERT_FALSE(admitted) << key;
        EXPECT_EQ(admitted.error(), std::string("Command ") + key + " not allowed by ACL");
    }
}

// Runs over the table itself, so an entry added later is covered too. The window name is compared
// with its case, hence "Main" gets no more than "other".
TEST(Permissions, AnotherWindowGetsNoShellCommand) {
    for (const auto& entry : allowed_shell_commands()) {
        EXPECT_FALSE(admit_command(entry.key, "other")) << entry.key;
        EXPECT_FALSE(admit_command(entry.key, "Main")) << entry.key;
    }
}

TEST(Permissions, ApplicationCommandsBypassTheTable) {
    // The colon decides: "plugin" alone passes as an application command, while "plugin:" above is
    // refused as a shell one. A name nobody implements passes here as well, whatever the window.
    for (const auto* name : {"gateway_info", "open_url", "list_accounts", "no_such_command", "plugin"}) {
        EXPECT_EQ(admit_command(name, "main"), CommandRoute::application) << name;
        EXPECT_EQ(admit_command(name, "other"), CommandRoute::application) << name;
    }
    EXPECT_EQ(command_not_found("x"), "Command x not found");
}

TEST(Permissions, TableHoldsTheResolvedGrant) {
    const auto table = allowed_shell_commands();
    std::set<std::string_view> keys;
    for (const auto& entry : table) {
        keys.insert(entry.key);
        EXPECT_EQ(entry.window, "main");
    }
    EXPECT_EQ(table.size(), 97u);
    // One fewer than the table's 97 rows, because is_maximized is listed twice and the set keeps
    // one of them.
    EXPECT_EQ(keys.size(), 96u);
    EXPECT_EQ(std::ranges::count(table, std::string_view("plugin:window|is_maximized"), &AllowedCommand::key),
              2);
    // Counted over the distinct keys, so is_maximized counts once; the table has 33 such rows.
    EXPECT_EQ(std::ranges::count_if(keys, [](auto key) { return key.starts_with("plugin:window|"); }), 32);
}

}  // namespace
}  // namespace qn
