// One HTTP client for every address; a transport error, an error status or a failed read moves to the next.
#include "desktop/online/fetch_first.hpp"

#include "core/http/http_client.hpp"
#include "core/http/http_status_error.hpp"
#include "core/text/utf8_lossy.hpp"

namespace qn {

// Tries the addresses in turn with a single client and returns the first readable body as text, so
// the caller's order is the order of preference.
asio::awaitable<std::expected<std::string, std::string>> fetch_first(std::vector<std::string> addresses,
                                                                     std::chrono::milliseconds timeout) {
    // Without a client no address can be tried, so this error goes out as it is, without the
    // prefix used at the end.
    auto client = HttpClient::create();
    if (!client) co_return std::unexpected(client.error().text);
    std::string last_error;
    for (auto& address : addresses) {
        HttpRequest request;
        request.url = address;
        // The limit starts afresh with each request: two silent addresses at 10 seconds each can
        // take about 20.
        request.total_timeout = timeout;
        auto response = co_await client->send(std::move(request));
        if (!response) {
            last_error = response.error().text;
            continue;
        }
        if (is_error_status(response->status())) {
            // The address is still intact here because the request took a copy.
            last_error = http_status_error_text(response->status(), response->reason(), address);
            continue;
        }
        auto body = co_await response->read_all();
        if (!body) {
            last_error = body.error().text;
            continue;
        }
        co_return utf8_lossy(*body);
    }
    co_return std::unexpected("服务器不可用：" + last_error);
}

}  // namespace qn
