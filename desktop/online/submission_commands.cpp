// Plain calls of the service's two submission routes.
#include "desktop/online/submission_commands.hpp"

namespace qn {

// service is held by reference while the coroutine is suspended, so it must outlive the awaitable;
// entry is taken by value and stays in the coroutine frame until it is moved into the call.
boost::asio::awaitable<std::expected<nlohmann::json, std::string>> submit_entry(const ServiceClient& service,
                                                                                nlohmann::json entry) {
    co_return co_await service.api_call("POST", "/api/submissions", std::move(entry));
}

boost::asio::awaitable<std::expected<nlohmann::json, std::string>> my_submissions(
    const ServiceClient& service) {
    co_return co_await service.api_call("GET", "/api/submissions/mine");
}

}  // namespace qn
