// Tests of running work on the main loop: posted from other threads it runs there, from the loop at once.
#include "desktop/shell/main_thread.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace qn {
namespace {

using Loop = std::unique_ptr<GMainLoop, decltype(&g_main_loop_unref)>;

Loop new_loop() {
    return Loop(g_main_loop_new(nullptr, FALSE), &g_main_loop_unref);
}

TEST(MainThread, TasksFromOtherThreadsRunOnTheMainLoop) {
    const auto main_id = std::this_thread::get_id();
    const auto loop = new_loop();
    std::vector<std::thread::id> ran_on;
    // The workers post before the loop runs, while nobody owns the main context.
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back([&] {
            run_on_main_thread([&] {
                ran_on.push_back(std::this_thread::get_id());
                if (ran_on.size() == 4) g_main_loop_quit(loop.get());
            });
        });
    }
    for (auto& worker : workers) worker.join();
    g_main_loop_run(loop.get());
    ASSERT_EQ(ran_on.size(), 4u);
    for (const auto id : ran_on) EXPECT_EQ(id, main_id);
}

TEST(MainThread, TasksFromInsideTheLoopRunAtOnce) {
    const auto loop = new_loop();
    std::vector<int> order;
    run_on_main_thread([&] {
        order.push_back(1);
        run_on_main_thread([&] { order.push_back(2); });
        order.push_back(3);
        g_main_loop_quit(loop.get());
    });
    g_main_loop_run(loop.get());
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace qn
