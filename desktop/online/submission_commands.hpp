// Sending catalog submissions to the product's web service, and listing the user's own.
#pragma once

#include <expected>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "desktop/online/service_client.hpp"

namespace qn {

// Sends one catalog submission (the page's entry, unchanged) and replies the service's answer.
boost::asio::awaitable<std::expected<nlohmann::json, std::string>> submit_entry(const ServiceClient& service,
                                                                                nlohmann::json entry);

// The signed-in user's submissions, as the service lists them.
boost::asio::awaitable<std::expected<nlohmann::json, std::string>> my_submissions(
    const ServiceClient& service);

}  // namespace qn
