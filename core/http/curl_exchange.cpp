// One transfer on the driver's strand: its curl options, redirects followed by hand, head and body delivery,
// pausing and resuming, cancelling and failing.
#include <optional>

#include <boost/asio/error.hpp>

#include "core/http/content_coding.hpp"
#include "core/http/curl_driver.hpp"
#include "core/http/redirect_policy.hpp"
#include "core/text/trim.hpp"

namespace qn::http_detail {

namespace {

// A header line as curl hands it over, without its line end and the blanks around it.
std::string_view trim(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    return trim_blanks(line);
}

struct StatusLine {
    int status = 0;
    std::string_view reason;  // empty when the server wrote none
};

// "HTTP/1.1 401 Key Rejected" -> 401 and "Key Rejected"; nothing when the line is not a status line.
std::optional<StatusLine> parse_status_line(std::string_view line) {
    if (!line.starts_with("HTTP/")) return std::nullopt;
    const auto space = line.find(' ');
    if (space == std::string_view::npos || line.size() < space + 4) return std::nullopt;
    StatusLine parsed;
    for (std::size_t i = space + 1; i < space + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') return std::nullopt;
        parsed.status = parsed.status * 10 + (line[i] - '0');
    }
    parsed.reason = trim(line.substr(space + 4));
    return parsed;
}

const boost::system::error_code end_of_body = boost::asio::error::eof;
const boost::system::error_code transfer_failed = boost::asio::error::connection_aborted;

}  // namespace

void CurlDriver::start_transfer(const std::shared_ptr<Transfer>& transfer) {
    if (transfer->finished) return;  // cancelled before it started
    if (stopped_) {
        fail_at_shut_down(*transfer);
        return;
    }
    CURL* easy = take_handle();
    if (easy == nullptr) {
        fail(*transfer, "out of memory");
        return;
    }
    transfer->easy = easy;
    transfer->max_redirects = settings_.max_redirects;
    transfer->line_status = 0;
    transfer->line_reason.clear();
    transfer->line_headers = {};
    transfer->redirect_location.reset();
    transfer->error_buffer[0] = '\0';
    configure(easy, transfer, std::string(settings_.proxies.proxy_for_scheme(transfer->scheme)));

    if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
        release_handle(*transfer);
        fail(*transfer, "cannot start the request");
        return;
    }
    active_[transfer.get()] = transfer;
    count_active();
}

void CurlDriver::configure(CURL* easy, const std::shared_ptr<Transfer>& transfer, const std::string& proxy) {
    const HttpRequest& request = transfer->request;
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);  // redirects are followed by hand (redirect_policy)
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A transfer ended while its host name is still being looked up (a time-out, a cancellation) lets go of
    // the lookup thread instead of waiting for it: the wait would hold this strand, and with it every other
    // transfer, until the system resolver gives up, which can take tens of seconds.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connect_timeout.count()));
    if (request.total_timeout) {
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout->count()));
    }
    if (!settings_.user_agent.empty())
        curl_easy_setopt(easy, CURLOPT_USERAGENT, settings_.user_agent.c_str());
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error_buffer);
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    // A connection's socket outlives the transfer in curl's pool, and so does its watch.
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &CurlDriver::on_open_socket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &CurlDriver::on_close_socket);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);

    // Proxies: always set explicitly, so curl's own (partial) reading of the environment never applies.
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, settings_.proxies.no_proxy.c_str());  // "" = no exemptions

    if (request.method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        if (request.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        if (request.method == "POST" || !request.body.empty()) {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
        }
    }

    curl_slist* list = nullptr;
    bool has_content_type = false;
    for (const auto& [name, value] : request.headers) {
        if (header_name_equals(name, "Content-Type")) has_content_type = true;
        // "Name;" is curl's way to send a header with an empty value.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        list = curl_slist_append(list, line.c_str());
    }
    list = curl_slist_append(list, "Expect:");
    // No coding is asked for, yet a request without Accept-Encoding accepts any, and some servers compress
    // unasked. Curl decodes what comes (gzip, deflate, br) without naming them in the request, so the body
    // handed on is the one its head's Content-Type describes (on_header turns this off for other codings).
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    list = curl_slist_append(list, "Accept-Encoding:");
    if (!has_content_type) list = curl_slist_append(list, "Content-Type:");  // no form type for POST bodies
    transfer->header_list = list;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);

    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlDriver::on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlDriver::on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
}

void CurlDriver::resume(Transfer& transfer) {
    if (transfer.easy != nullptr) curl_easy_pause(transfer.easy, CURLPAUSE_CONT);
    if (transfer.pending_end) {
        auto [ec, text] = std::move(*transfer.pending_end);
        transfer.pending_end.reset();
        deliver_end(transfer, ec, std::move(text));
    }
}

void CurlDriver::cancel(const std::shared_ptr<Transfer>& transfer) {
    transfer->finished = true;
    transfer->pending_end.reset();
    release_handle(*transfer);
    active_.erase(transfer.get());
    count_active();
    transfer->head_channel.close();
    transfer->body_channel.close();
}

// A handle is used again rather than made anew for each transfer: curl keeps its buffers (and TLS sessions)
// across curl_easy_reset, which puts every option back to its default.
CURL* CurlDriver::take_handle() {
    if (idle_handles_.empty()) return curl_easy_init();
    CURL* easy = idle_handles_.back();
    idle_handles_.pop_back();
    return easy;
}

void CurlDriver::release_handle(Transfer& transfer) {
    if (transfer.easy != nullptr) {
        curl_multi_remove_handle(multi_, transfer.easy);
        if (stopped_ || idle_handles_.size() >= idle_handle_limit) {
            curl_easy_cleanup(transfer.easy);
        } else {
            curl_easy_reset(transfer.easy);
            idle_handles_.push_back(transfer.easy);
        }
        transfer.easy = nullptr;
    }
    if (transfer.header_list != nullptr) {
        curl_slist_free_all(transfer.header_list);
        transfer.header_list = nullptr;
    }
}

void CurlDriver::fail(Transfer& transfer, std::string text) {
    transfer.finished = true;
    if (!transfer.head_published) {
        transfer.error_text = std::move(text);
        transfer.head_channel.try_send(transfer_failed);
    } else {
        deliver_end(transfer, transfer_failed, std::move(text));
    }
}

void CurlDriver::fail_at_shut_down(Transfer& transfer) {
    release_handle(transfer);
    transfer.finished = true;
    transfer.error_text = "HTTP client shut down";
    // Closed rather than sent to: when the program ends, the runtime whose coroutines wait on these
    // channels may have abandoned its waiters already, and a send would then complete one that is gone.
    // A waiter still there learns of the end all the same.
    transfer.head_channel.close();
    transfer.body_channel.close();
}

void CurlDriver::deliver_end(Transfer& transfer, boost::system::error_code ec, std::string text) {
    transfer.wants_room = true;
    if (transfer.body_channel.try_send(ec, text)) {
        transfer.wants_room = false;
    } else if (transfer.body_channel.is_open()) {
        transfer.pending_end.emplace(ec, std::move(text));  // queue full: delivered on the next resume
    }
}

void CurlDriver::finish(Transfer* raw, CURLcode result) {
    const auto found = active_.find(raw);
    if (found == active_.end()) return;
    std::shared_ptr<Transfer> transfer = found->second;
    active_.erase(found);
    count_active();

    std::string error_text;
    if (result != CURLE_OK) {
        error_text = transfer->error_buffer[0] != '\0' ? std::string(transfer->error_buffer)
                                                       : std::string(curl_easy_strerror(result));
    }
    release_handle(*transfer);

    if (transfer->redirect_location) {
        if (transfer->redirects_followed >= transfer->max_redirects) {
            fail(*transfer, "too many redirects");
            return;
        }
        auto next = follow_redirect(transfer->request, transfer->line_status, *transfer->redirect_location);
        auto origin = next ? http_url_origin(next->url) : std::unexpected(next.error());
        if (!origin) {
            fail(*transfer, origin.error().text);
            return;
        }
        transfer->redirects_followed += 1;
        transfer->request = std::move(*next);
        transfer->scheme = std::move(origin->scheme);
        start_transfer(transfer);
        return;
    }
    if (result != CURLE_OK) {
        fail(*transfer, std::move(error_text));
        return;
    }
    if (!transfer->head_published) {
        fail(*transfer, "the response ended before its head");
        return;
    }
    transfer->finished = true;
    deliver_end(*transfer, end_of_body, {});
}

std::size_t CurlDriver::on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (transfer.head_published) return length;  // trailers of a chunked body
    const std::string_view line(data, length);
    if (const auto status_line = parse_status_line(line)) {
        transfer.line_status = status_line->status;
        transfer.line_reason = status_line->reason;
        transfer.line_headers = {};
        return length;
    }
    const std::string_view content = trim(line);
    if (content.empty()) {
        // End of one response head.
        const int status = transfer.line_status;
        if (status >= 100 && status < 200) return length;  // interim answer; the final one follows
        if (is_followed_redirect(status) && transfer.max_redirects > 0) {
            if (auto location = transfer.line_headers.find("Location")) {
                transfer.redirect_location = std::string(trim(*location));
                return 0;  // stop here; the redirect is followed when curl reports the transfer done
            }
        }
        // Read before any of the body: a coding curl cannot undo leaves the body as it came.
        if (!curl_decodes_content(transfer.line_headers)) {
            curl_easy_setopt(transfer.easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
        }
        transfer.status = static_cast<std::uint16_t>(status);
        transfer.reason = std::move(transfer.line_reason);
        transfer.headers = std::move(transfer.line_headers);
        transfer.head_published = true;
        if (!transfer.head_channel.try_send(boost::system::error_code{})) return 0;  // owner gone
        return length;
    }
    const auto colon = content.find(':');
    if (colon == std::string_view::npos) return length;
    transfer.line_headers.add(std::string(content.substr(0, colon)),
                              std::string(trim(content.substr(colon + 1))));
    return length;
}

std::size_t CurlDriver::on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (!transfer.head_published || length == 0) return length;
    transfer.wants_room = true;
    if (transfer.body_channel.try_send(boost::system::error_code{}, std::string(data, length))) {
        transfer.wants_room = false;
        return length;
    }
    if (!transfer.body_channel.is_open()) return 0;  // owner gone: abort
    return CURL_WRITEFUNC_PAUSE;                     // queue full: curl keeps the data until resumed
}

}  // namespace qn::http_detail
