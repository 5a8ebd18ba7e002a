// GIO's default handler, launched on the GTK main loop while the caller waits at most 30 seconds.
#include "desktop/shell/url_opener.hpp"

#include "desktop/shell/main_thread.hpp"

#include <gio/gio.h>

#include <chrono>
#include <future>
#include <memory>

namespace qn {
namespace {

// GError belongs to this function once GIO has set it. The message is copied into `text` before
// g_clear_error frees it, and the fallback text covers a failure that left no GError.
std::expected<void, std::string> launch_default_handler(const std::string& url) {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return {};
    std::string text = error != nullptr ? error->message : "cannot open " + url;
    g_clear_error(&error);
    return std::unexpected(std::move(text));
}

}  // namespace

// The view is copied first because GLib needs a null-terminated string. The scheme comes back as a
// new allocation that g_free releases on every return.
bool is_web_url(std::string_view url) {
    const std::string text(url);
    if (!g_uri_is_valid(text.c_str(), G_URI_FLAGS_NONE, nullptr)) return false;
    const std::unique_ptr<char, decltype(&g_free)> scheme(g_uri_parse_scheme(text.c_str()), &g_free);
    return scheme &&
           (g_ascii_strcasecmp(scheme.get(), "http") == 0 || g_ascii_strcasecmp(scheme.get(), "https") == 0);
}

std::expected<void, std::string> GioUrlOpener::open(const std::string& url) {
    if (!is_web_url(url)) return std::unexpected("only http and https addresses can be opened: " + url);
    // The promise is shared because the launch can run after this call has timed out and returned.
    // The lambda keeps its own reference and its own copy of the address.
    auto outcome = std::make_shared<std::promise<std::expected<void, std::string>>>();
    auto answer = outcome->get_future();
    run_on_main_thread([outcome, url] { outcome->set_value(launch_default_handler(url)); });
    // Giving up does not withdraw the launch: the browser may still open after this error, and its
    // late outcome goes to a promise that nobody reads.
    if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        return std::unexpected("the browser could not be started in time");
    }
    return answer.get();
}

}  // namespace qn
