// Downloading a document from the first of its addresses (the repository, then its mirror) that answers.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

namespace qn {

// Limit for each download request: connection, answer and body together.
inline constexpr std::chrono::seconds download_timeout{10};

// The body of the first address that answers with a status below 400, read whole (capped) and decoded as
// UTF-8 with invalid sequences replaced. Each address is tried once, in order, with its own time limit;
// when all fail the error is "服务器不可用：" and the last address's error text.
boost::asio::awaitable<std::expected<std::string, std::string>> fetch_first(
    std::vector<std::string> addresses, std::chrono::milliseconds timeout = download_timeout);

}  // namespace qn
