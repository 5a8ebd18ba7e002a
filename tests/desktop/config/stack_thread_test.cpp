// Tests of running a body on a thread with a chosen stack: the body's thread and stack, the context built
// there, and a stack size the system refuses.
#include "desktop/config/stack_thread.hpp"

#include "desktop/config/app_config.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

#include <thread>

namespace qn {
namespace {

std::size_t current_stack_size() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
    std::size_t size = 0;
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
    return size;
}

TEST(StackThread, RunsTheBodyOnAnotherThreadWithTheRequestedStack) {
    const auto caller = std::this_thread::get_id();
    const auto result = run_with_stack(context_builder_stack_size, [&] {
        return std::pair(std::this_thread::get_id() != caller, current_stack_size());
    });
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(result->first);
    EXPECT_GE(result->second, context_builder_stack_size);
}

TEST(StackThread, BuildsTheContextOnTheBuilderThread) {
    const auto context =
        run_with_stack(context_builder_stack_size, [] { return run_context_builder(AssetTable({})); });
    ASSERT_TRUE(context);
    ASSERT_TRUE(*context);
    EXPECT_EQ((*context)->window.label, "main");
}

TEST(StackThread, ReportsAStackSizeTheSystemRefuses) {
    const auto result = run_with_stack(1, [] { return 0; });
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("stack size"), std::string::npos) << result.error();
}

}  // namespace
}  // namespace qn
