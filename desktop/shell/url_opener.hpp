// Opening web links in the user's default browser, from any thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace qn {

// Opens web links in the user's default browser.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Opens an http or https address; any other address is refused. Callable from any thread: the launch
    // itself runs on the GTK main loop, and a caller on another thread waits for its outcome (so that
    // caller must not be one the main loop is itself waiting on).
    virtual std::expected<void, std::string> open(const std::string& url) = 0;
};

// True for an address whose scheme is http or https (in any letter case) and which parses as a URI.
bool is_web_url(std::string_view url);

// The system's default handler for the address, launched through GIO; never a shell command.
class GioUrlOpener final : public UrlOpener {
public:
    std::expected<void, std::string> open(const std::string& url) override;
};

}  // namespace qn
