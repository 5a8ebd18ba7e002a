// Tests of the custom API address check: which hosts and schemes pass against the catalog's address (domains,
// public suffixes, IP addresses, IDN, odd written forms), and the texts of refusals.
#include "core/catalog/base_url_check.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* kOk = "";

std::string domain_message(const std::string& host, const std::string& domain) {
    return "接口地址必须在 " + host + " 或 " + domain + " 域名下；Key 会发到这个地址";
}

struct Case {
    std::string reference;
    std::string address;
    std::string error;  // empty when the address is accepted
};

TEST(CheckBaseUrl, HostsSchemesAndWhiteSpace) {
    const std::string abc = domain_message("a.b.example", "b.example");
    const std::string https_only = "接口地址必须用 https";
    const std::string not_url = "接口地址不是合法网址";
    const Case cases[] = {
        // three labels: the domain drops the first
        {"https://a.b.example/v1", "https://a.b.example/v2", kOk},
        {"https://a.b.example/v1", "https://b.example", kOk},
        {"https://a.b.example/v1", "https://x.b.example", kOk},
        {"https://a.b.example/v1", "https://y.x.b.example/deep?q#f", kOk},
        {"https://a.b.example/v1", "https://example", abc},
        {"https://a.b.example/v1", "https://x.example", abc},
        {"https://a.b.example/v1", "https://xb.example", abc},
        {"https://a.b.example/v1", "https://b.example.d", abc},
        // two labels: the domain is the host itself
        {"https://openrouter.ai/api/v1", "https://openrouter.ai", kOk},
        {"https://openrouter.ai/api/v1", "https://eu.openrouter.ai", kOk},
        {"https://openrouter.ai/api/v1", "https://openrouter.ai.evil.test",
         domain_message("openrouter.ai", "openrouter.ai")},
        // four labels
        {"https://a.b.c.example", "https://x.b.c.example", kOk},
        {"https://a.b.c.example", "https://x.c.example", domain_message("a.b.c.example", "b.c.example")},
        // letter case, ports, user info, IDN
        {"https://a.b.example", "HTTPS://A.B.EXAMPLE", kOk},
        {"https://A.B.example", "https://evil.test", abc},
        {"https://a.b.example", "https://user:pw@x.b.example:8443/v1", kOk},
        {"https://a.b.example", "https://a.b.example@evil.test/", abc},
        {"https://api.münchen.de", "https://xn--mnchen-3ya.de/", kOk},
        {"https://api.münchen.de", "https://evil.de/",
         domain_message("api.xn--mnchen-3ya.de", "xn--mnchen-3ya.de")},
        // schemes: https always, http only against an http reference, nothing else
        {"https://a.b.example", "http://a.b.example", https_only},
        {"http://a.b.example", "http://a.b.example", kOk},
        {"http://a.b.example", "https://x.b.example", kOk},
        {"ftp://a.b.example", "ftp://a.b.example", https_only},
        {"https://a.b.example", "ws://a.b.example", https_only},
        // white space around the address, text that is no absolute address
        {"https://a.b.example", " \t\nhttps://a.b.example/v1\u3000\u00a0", kOk},
        {"https://a.b.example", "a.b.example", not_url},
        {"https://a.b.example", "", not_url},
        {"https://a.b.example", "   ", not_url},
        {"https://a.b.example", "https://a.b.example:99999", not_url},
        // addresses the HTTP client would read with another host, or not at all
        {"https://a.b.example", "https://a.b.example\\@evil.test/v1", not_url},
        {"https://a.b.example", "https:a.b.example/v1", not_url},
        {"https://a.b.example", "https://a.b.ex\tample/v1", not_url},
        {"https://a.b.example", "https://a.b.example?@evil.test", kOk},
        {"https://a.b.example", "https://x.b.example./v1", abc},  // hosts are compared as written
        {"https://a.b.example", "https://X.b.ex%41mple/v1", kOk},
        // a reference that does not parse gives the parser's own text, whatever the address
        {"not a url", "https://a.b.example", "relative URL without a base"},
        {" https://a:b:c/", "https://a.b.example", "invalid port number"},
        // public suffixes and IP addresses: only the reference host itself
        {"https://api.co.uk", "https://api.co.uk/v1", kOk},
        {"https://api.co.uk", "https://evil.co.uk", domain_message("api.co.uk", "api.co.uk")},
        {"https://api.co.uk", "https://co.uk", domain_message("api.co.uk", "api.co.uk")},
        {"https://gen.googleapis.com/v1", "https://evil.googleapis.com",
         domain_message("gen.googleapis.com", "gen.googleapis.com")},
        {"https://gen.googleapis.com/v1", "https://gen.googleapis.com/v1beta", kOk},
        {"http://127.0.0.1:8080/v1", "http://127.0.0.1:9090/x", kOk},
        {"http://127.0.0.1:8080/v1", "http://0x7f.0.0.1/x", kOk},
        {"http://127.0.0.1:8080/v1", "http://1.0.0.1/", domain_message("127.0.0.1", "127.0.0.1")},
        {"http://10.1.2.3/", "http://9.1.2.3/", domain_message("10.1.2.3", "10.1.2.3")},
        {"http://[::1]:8080/", "http://[0::1]/", kOk},
        {"http://[::1]:8080/", "http://[::2]/", domain_message("[::1]", "[::1]")},
        // a domain whose last label ends in a digit is still a domain
        {"https://api.b.c1/v1", "https://x.b.c1/", kOk},
        {"https://api.b.c1/v1", "https://b.c1", kOk},
        {"https://api.b.c1/v1", "https://x.c1", domain_message("api.b.c1", "b.c1")},
    };
    for (const auto& c : cases) {
        const auto result = qn::check_base_url(c.reference, c.address);
        if (c.error.empty()) {
            EXPECT_TRUE(result.has_value()) << c.reference << " / " << c.address << ": " << result.error();
        } else {
            ASSERT_FALSE(result.has_value()) << c.reference << " / " << c.address;
            EXPECT_EQ(result.error(), c.error) << c.reference << " / " << c.address;
        }
    }
}

}  // namespace
