// Tests of the commands of the frameless window: its operations, granted but unimplemented commands, resize
// subscriptions and their arguments, and the script that emits an event.
#include "desktop/shell/window_commands.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qn {
namespace {

// Stands in for the real window: operations that act on it are recorded in order, while the two
// queries leave no trace in `calls`.
class FakeWindow final : public WindowControl {
public:
    bool is_maximized() const override { return maximized; }
    bool is_resizable() const override { return resizable; }
    void minimize() override { calls.push_back("minimize"); }
    void toggle_maximize() override {
        calls.push_back("toggle_maximize");
        // Flipping the state lets a later is_maximized query show that the toggle reached the
        // window.
        maximized = !maximized;
    }
    void close() override { calls.push_back("close"); }
    void start_dragging() override { calls.push_back("start_dragging"); }

    bool maximized = false;
    bool resizable = true;
    std::vector<std::string> calls;
};

// An empty object rather than null, which is also what parse_ipc_request gives for a message
// without arguments.
const nlohmann::json no_args = nlohmann::json::object();

TEST(WindowCommands, RunsTheWindowOperations) {
    FakeWindow window;
    WindowCommands commands(window);
    EXPECT_EQ(commands.run("plugin:window|is_maximized", no_args), nlohmann::json(false));
    // Operations with nothing to return succeed with a JSON null, which is different from an
    // error.
    EXPECT_EQ(commands.run("plugin:window|toggle_maximize", no_args), nlohmann::json(nullptr));
    EXPECT_EQ(commands.run("plugin:window|is_maximized", no_args), nlohmann::json(true));
    // On a resizable window this ends in the same toggle_maximize call, which is why that name
    // appears twice in the list below and the window is back to not maximized.
    EXPECT_EQ(commands.run("plugin:window|internal_toggle_maximize", no_args), nlohmann::json(nullptr));
    EXPECT_EQ(commands.run("plugin:window|minimize", no_args), nlohmann::json(nullptr));
    EXPECT_EQ(commands.run("plugin:window|start_dragging", no_args), nlohmann::json(nullptr));
    EXPECT_EQ(commands.run("plugin:window|close", no_args), nlohmann::json(nullptr));
    EXPECT_EQ(window.calls, (std::vector<std::string>{"toggle_maximize", "toggle_maximize", "minimize",
                                                      "start_dragging", "close"}));

    window.resizable = false;  // a double click on a drag region does nothing to a fixed-size window
    EXPECT_EQ(commands.run("plugin:window|internal_toggle_maximize", no_args), nlohmann::json(nullptr));
    // Still the five calls from before: the command succeeded without touching the window.
    EXPECT_EQ(window.calls.size(), 5u);
}

// The error says "not found", unlike the "not allowed by ACL" of admit_command, so the page can
// tell a missing command from a refused one.
TEST(WindowCommands, GrantedButUnimplementedCommandsAreNotFound) {
    FakeWindow window;
    WindowCommands commands(window);
    for (const auto* key : {"plugin:window|title", "plugin:menu|new", "plugin:event|emit"}) {
        const auto result = commands.run(key, no_args);
        ASSERT_FALSE(result) << key;
        EXPECT_EQ(result.error(), std::string("Command ") + key + " not found");
    }
    EXPECT_TRUE(window.calls.empty());
}

TEST(WindowCommands, ResizeSubscriptions) {
    FakeWindow window;
    WindowCommands commands(window);
    EXPECT_FALSE(commands.has_listeners(resize_event));

    // A brace list whose items are all pairs starting with a string becomes a JSON object, so
    // these arguments need no explicit type.
    const auto first = commands.run("plugin:event|listen", {{"event", "qn://resize"}, {"handler", 3}});
    const auto second = commands.run("plugin:event|listen", {{"event", "qn://resize"}, {"handler", 4}});
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->is_number_integer() && second->is_number_integer());
    // Two subscriptions to the same event get separate ids, otherwise removing one could take the
    // other with it.
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(commands.has_listeners(resize_event));

    // The number returned by listen goes back as "eventId". With the first one removed the event
    // still has a listener; only removing the second leaves it with none.
    EXPECT_EQ(commands.run("plugin:event|unlisten", {{"event", "qn://resize"}, {"eventId", *first}}),
              nlohmann::json(nullptr));
    EXPECT_TRUE(commands.has_listeners(resize_event));
    EXPECT_EQ(commands.run("plugin:event|unlisten", {{"event", "qn://resize"}, {"eventId", *second}}),
              nlohmann::json(nullptr));
    EXPECT_FALSE(commands.has_listeners(resize_event));
    // Unknown ids and events are no error.
    EXPECT_TRUE(commands.run("plugin:event|unlisten", {{"event", "other"}, {"eventId", 99}}));

    ASSERT_TRUE(commands.run("plugin:event|listen", {{"event", "qn://resize"}, {"handler", 5}}));
    // Drops the subscription without being given its id.
    commands.forget_listeners();
    EXPECT_FALSE(commands.has_listeners(resize_event));
}

TEST(WindowCommands, SubscriptionArgumentsAreChecked) {
    FakeWindow window;
    WindowCommands commands(window);
    // In turn: nothing given, no handler, an event that is not a string, and a handler that is a
    // string. The text "1" is not converted to a number.
    for (const auto& args : {nlohmann::json::object(), nlohmann::json{{"event", "qn://resize"}},
                             nlohmann::json{{"event", 1}, {"handler", 1}},
                             nlohmann::json{{"event", "qn://resize"}, {"handler", "1"}}}) {
        EXPECT_FALSE(commands.run("plugin:event|listen", args)) << args;
    }
    // A missing id is an error, whereas an unknown one, as in the test before, is not.
    EXPECT_FALSE(commands.run("plugin:event|unlisten", {{"event", "qn://resize"}}));
    // The refused calls must leave no half-made subscription behind.
    EXPECT_FALSE(commands.has_listeners(resize_event));
}

TEST(WindowCommands, EmitScriptQuotesTheEventName) {
    // The script first checks that the bridge object exists, so running it in a page without one
    // does nothing instead of throwing.
    EXPECT_EQ(event_emit_script(resize_event, {{"height", 760}, {"width", 1120}}),
              R"(window.__QN_IPC__ && window.__QN_IPC__.emit("qn://resize", {"height":760,"width":1120}))");
    // The quote inside the name is escaped, so it cannot end the script's string literal early; a
    // null payload is written as null.
    EXPECT_EQ(event_emit_script("a\"b", nullptr),
              R"(window.__QN_IPC__ && window.__QN_IPC__.emit("a\"b", null))");
}

}  // namespace
}  // namespace qn
