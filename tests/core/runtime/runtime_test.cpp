// Tests of the runtime: a handler that throws ends only its own work, and every thread goes on serving.
#include "core/runtime/runtime.hpp"

#include <future>
#include <stdexcept>

#include <gtest/gtest.h>
#include <boost/asio/post.hpp>

#include "tests/support/fake_upstream.hpp"

namespace qn {
namespace {

using namespace std::chrono_literals;

TEST(Runtime, HandlersThatThrowEndOnlyTheirOwnWork) {
    Runtime runtime(2);
    // More throwing handlers than threads: every thread must go on serving after one.
    for (int i = 0; i < 5; ++i) asio::post(runtime.executor(), [] { throw std::runtime_error("fault"); });
    std::promise<void> ran;
    asio::post(runtime.executor(), [&] { ran.set_value(); });
    EXPECT_EQ(ran.get_future().wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(test::FakeUpstream::wait_until([&] { return runtime.escaped_exceptions() == 5; }));
}

}  // namespace
}  // namespace qn
