// Running a coroutine to its end from a test's thread, on a strand as the server runs each connection.
#pragma once

#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

namespace qn::test {

// Runs a coroutine on a strand of the executor, as the server runs each connection, and blocks the calling
// (test) thread for its result. The strand matters: awaitable operators (a || b) run both branches on the
// coroutine's executor and their cancellation slots are not safe across threads.
template <class T>
T run_async(boost::asio::any_io_executor executor, boost::asio::awaitable<T> task) {
    return boost::asio::co_spawn(boost::asio::make_strand(executor), std::move(task), boost::asio::use_future)
        .get();
}

}  // namespace qn::test
