// Tests of the page's bridge messages: a command and its arguments read, malformed ones refused, replies.
#include "desktop/shell/ipc_message.hpp"

#include <gtest/gtest.h>

#include "core/json/outside_json.hpp"

namespace qn {
namespace {

TEST(IpcMessage, ReadsCommandAndArguments) {
    const auto request = parse_ipc_request(R"({"cmd":"set_port","args":{"port":18000}})");
    ASSERT_TRUE(request) << request.error();
    EXPECT_EQ(request->cmd, "set_port");
    EXPECT_EQ(request->args, (nlohmann::json{{"port", 18000}}));

    for (const auto* text :
         {R"({"cmd":"usage"})", R"({"cmd":"usage","args":null})", R"({"cmd":"usage","args":{}})"}) {
        const auto bare = parse_ipc_request(text);
        ASSERT_TRUE(bare) << text;
        EXPECT_EQ(bare->args, nlohmann::json::object()) << text;
    }
}

TEST(IpcMessage, RefusesMalformedMessages) {
    for (const auto* text :
         {"", "not json", "[]", "\"usage\"", R"({"args":{}})", R"({"cmd":7})",
          R"({"cmd":"usage","args":[1]})", R"({"cmd":"usage","args":"x"})", R"({"cmd":"usage")"}) {
        EXPECT_FALSE(parse_ipc_request(text)) << text;
    }
}

TEST(IpcMessage, RefusesArgumentsNestedBeyondTheLimit) {
    const auto nested = [](std::size_t depth) {
        return R"({"cmd":"submit_entry","args":{"entry":)" + std::string(depth, '[') +
               std::string(depth, ']') + "}}";
    };
    // The message and its arguments take two levels of the limit.
    const auto deepest = parse_ipc_request(nested(kMaxOutsideJsonDepth - 2));
    ASSERT_TRUE(deepest) << deepest.error();
    EXPECT_TRUE(deepest->args.contains("entry"));
    // Copying a value this deep, as a command reading its argument does, overflows a thread's stack.
    const auto refused = parse_ipc_request(nested(200'000));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("invalid IPC message")) << refused.error();
    EXPECT_FALSE(parse_ipc_request(nested(kMaxOutsideJsonDepth - 1)));
}

TEST(IpcMessage, RepliesCarryResultOrErrorText) {
    EXPECT_EQ(ipc_reply_text(nlohmann::json{{"running", true}}), R"({"ok":{"running":true}})");
    EXPECT_EQ(ipc_reply_text(nullptr), R"({"ok":null})");
    EXPECT_EQ(ipc_reply_text(std::unexpected(std::string("请使用 1024 以上的端口"))),
              R"({"error":"请使用 1024 以上的端口"})");
    // An error text that is not valid UTF-8 still gives a valid reply.
    const auto broken = nlohmann::json::parse(ipc_reply_text(std::unexpected(std::string("bad \xff byte"))));
    EXPECT_TRUE(broken.contains("error"));
}

}  // namespace
}  // namespace qn
