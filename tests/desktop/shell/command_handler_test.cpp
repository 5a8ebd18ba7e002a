// Tests of answering a page command: a responder answers once, a dropped one answers with an error, it may
// answer from another thread, and a handler without commands knows none.
#include "desktop/shell/command_handler.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace qn {
namespace {

struct Recorded {
    std::vector<CommandResult> replies;
    // The callback holds a pointer to this object, so the object must outlive its responders. The
    // tests declare it first for that reason.
    CommandResponder responder(std::string name) {
        return CommandResponder(std::move(name),
                                [this](CommandResult result) { replies.push_back(std::move(result)); });
    }
};

TEST(CommandResponder, AnswersOnce) {
    Recorded recorded;
    {
        auto responder = recorded.responder("gateway_info");
        responder.ok(nlohmann::json{{"port", 17890}});
        responder.fail("late");
    }
    ASSERT_EQ(recorded.replies.size(), 1u);
    EXPECT_EQ(recorded.replies[0], (nlohmann::json{{"port", 17890}}));
}

TEST(CommandResponder, DroppedResponderAnswersWithAnError) {
    Recorded recorded;
    {
        auto responder = recorded.responder("test_account");
    }
    {
        // Assigning over "a" makes it answer with its error at once. The answer duty of "b" then
        // passes through first to moved, which gives 1. The emptied responders stay silent, so
        // with the earlier drop there are three replies and not five.
        auto first = recorded.responder("a");
        auto second = recorded.responder("b");
        first = std::move(second);  // "a" is dropped here
        auto moved = std::move(first);
        moved.ok(1);
    }
    ASSERT_EQ(recorded.replies.size(), 3u);
    EXPECT_EQ(recorded.replies[0].error(), "Command test_account was not answered");
    EXPECT_EQ(recorded.replies[1].error(), "Command a was not answered");
    EXPECT_EQ(recorded.replies[2], nlohmann::json(1));
}

TEST(CommandResponder, CanBeAnsweredFromAnotherThread) {
    Recorded recorded;
    // The responder is moved into the thread. The replies have no lock, so they may be read only
    // after the join.
    std::thread worker([responder = recorded.responder("check_remote")]() mutable { responder.ok(true); });
    worker.join();
    ASSERT_EQ(recorded.replies.size(), 1u);
    EXPECT_EQ(recorded.replies[0], nlohmann::json(true));
}

TEST(NoCommands, EveryCommandIsUnknown) {
    Recorded recorded;
    NoCommands handler;
    // The handler must use the responder and not just return, and its text differs from the one
    // for a dropped responder.
    handler.handle("gateway_info", nlohmann::json::object(), recorded.responder("gateway_info"));
    ASSERT_EQ(recorded.replies.size(), 1u);
    EXPECT_EQ(recorded.replies[0].error(), "Command gateway_info not found");
}

}  // namespace
}  // namespace qn
