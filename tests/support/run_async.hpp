#pragma once

#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

namespace qn::test {

// Runs a coroutine on the executor and blocks the calling (test) thread for its result.
template <class T>
T run_async(boost::asio::any_io_executor executor, boost::asio::awaitable<T> task) {
    return boost::asio::co_spawn(executor, std::move(task), boost::asio::use_future).get();
}

}  // namespace qn::test
