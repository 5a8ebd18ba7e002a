// A stand-in for the user's browser in sign-in tests: it records opened addresses and follows the callback.
#pragma once

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop/online/form_urlencoded.hpp"
#include "desktop/shell/url_opener.hpp"
#include "tests/desktop/online/loopback_peer.hpp"

namespace qn::test {

// A URL opener playing the user's browser: it records every address it is asked to open and, when a
// redirect query is set, follows the flow to its end by requesting the callback on the loopback listener
// (from a thread of its own, as a browser would) with that query. The callback's port and path come from
// `callback_url` in the opened address's query, or from its `port` and `nonce` pairs.
class FakeBrowser final : public UrlOpener {
public:
    ~FakeBrowser() override { pages(); }

    std::expected<void, std::string> open(const std::string& url) override {
        std::lock_guard lock(mutex_);
        opened_.push_back(url);
        if (redirect_query) {
            const auto [port, path] = callback_of(url);
            std::string target = path + (redirect_query->empty() ? "" : "?" + *redirect_query);
            visits_.emplace_back([this, port, target] {
                std::string page =
                    loopback_exchange(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
                std::lock_guard visit_lock(mutex_);
                pages_.push_back(std::move(page));
            });
        }
        if (refusal) return std::unexpected(*refusal);
        return {};
    }

    std::vector<std::string> opened() const {
        std::lock_guard lock(mutex_);
        return opened_;
    }

    // What the listener showed on each visit, once every visit has ended. Call from the test's thread.
    std::vector<std::string> pages() {
        std::vector<std::thread> visits;
        {
            std::lock_guard lock(mutex_);
            visits.swap(visits_);
        }
        for (auto& visit : visits) visit.join();
        std::lock_guard lock(mutex_);
        return pages_;
    }

    std::optional<std::string> redirect_query;  // none: the user never comes back
    std::optional<std::string> refusal;         // the opener's error (the browser is still played)

private:
    static std::pair<std::uint16_t, std::string> callback_of(const std::string& url) {
        const auto pairs = parse_form_urlencoded(url.substr(url.find('?') + 1));
        if (const auto* callback = first_value(pairs, "callback_url")) {
            const std::string rest = callback->substr(std::string("http://127.0.0.1:").size());
            const auto slash = rest.find('/');
            return {static_cast<std::uint16_t>(std::stoi(rest.substr(0, slash))), rest.substr(slash)};
        }
        return {static_cast<std::uint16_t>(std::stoi(*first_value(pairs, "port"))),
                "/callback/" + *first_value(pairs, "nonce")};
    }

    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
    std::vector<std::thread> visits_;
    std::vector<std::string> pages_;
};

}  // namespace qn::test
