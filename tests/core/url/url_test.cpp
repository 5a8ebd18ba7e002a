// Tests of the URL parser: absolute addresses with their serialised forms and errors, the kind of host read,
// and references resolved against a base.
#include "core/url/url.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct AbsoluteCase {
    std::string input;
    std::string href;  // expected serialisation, or the error text when `ok` is false
    std::string host;
    bool ok = true;
};

TEST(ParseUrl, AbsoluteAddresses) {
    const AbsoluteCase cases[] = {
        {"https://api.example.com/v1", "https://api.example.com/v1", "api.example.com"},
        {"  HTTPS://API.Example.COM:443/v1/../v2/./x?q=a b#f g \n",
         "https://api.example.com/v2/x?q=a%20b#f%20g", "api.example.com"},
        {"http://user:pa ss@host.test:8080/p", "http://user:pa%20ss@host.test:8080/p", "host.test"},
        {"https://a.b\\c/d", "https://a.b/c/d", "a.b"},
        {"https:\\\\a.b/c", "https://a.b/c", "a.b"},
        {"https:a.b", "https://a.b/", "a.b"},
        {"https://ex\tam\nple.com", "https://example.com/", "example.com"},
        {"https://münchen.de/x", "https://xn--mnchen-3ya.de/x", "xn--mnchen-3ya.de"},
        {"https://XN--MNCHEN-3YA.DE/", "https://xn--mnchen-3ya.de/", "xn--mnchen-3ya.de"},
        {"https://ex%41mple.com/", "https://example.com/", "example.com"},
        {"http://0x7f.1/", "http://127.0.0.1/", "127.0.0.1"},
        {"http://2130706433/", "http://127.0.0.1/", "127.0.0.1"},
        {"http://0177.0.0.1./", "http://127.0.0.1/", "127.0.0.1"},
        {"http://[0:0:0:0:0:0:0:1]:8080/", "http://[::1]:8080/", "[::1]"},
        {"http://[2001:DB8::0:1]/", "http://[2001:db8::1]/", "[2001:db8::1]"},
        {"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/", "[::ffff:c0a8:1]"},
        {"https://a.b/%2e%2E/c/..", "https://a.b/", "a.b"},
        {"https://a.b/p?it's", "https://a.b/p?it%27s", "a.b"},
        {"custom://Host.Name/p?it's", "custom://Host.Name/p?it's", "Host.Name"},
        {"mailto:someone@a.b", "mailto:someone@a.b", ""},
        {"file:///C|/x", "file:///C:/x", ""},
        {"", "relative URL without a base", "", false},
        {"api.example.com", "relative URL without a base", "", false},
        {"/v1/quota", "relative URL without a base", "", false},
        {"https://", "empty host", "", false},
        {"https://user@/", "empty host", "", false},
        {"https://a.b:99999/", "invalid port number", "", false},
        {"https://a.b:8x/", "invalid port number", "", false},
        {"http://1.2.3.256/", "invalid IPv4 address", "", false},
        {"http://0x100000000/", "invalid IPv4 address", "", false},
        {"http://[::1/", "invalid IPv6 address", "", false},
        {"http://[1:2:3:4:5:6:7:8:9]/", "invalid IPv6 address", "", false},
        {"https://exa mple.com/", "invalid domain character", "", false},
        {"https://a%25b.com/", "invalid domain character", "", false},
        {"https://xn--a.com/", "invalid international domain name", "", false},
    };
    for (const auto& c : cases) {
        const auto url = qn::parse_url(c.input);
        if (c.ok) {
            ASSERT_TRUE(url.has_value()) << c.input << ": " << url.error();
            EXPECT_EQ(url->href(), c.href) << c.input;
            EXPECT_EQ(url->host_text(), c.host) << c.input;
        } else {
            ASSERT_FALSE(url.has_value()) << c.input << " gave " << url->href();
            EXPECT_EQ(url.error(), c.href) << c.input;
        }
    }
}

TEST(ParseUrl, TellsWhatKindOfHostItRead) {
    using Kind = qn::UrlHost::Kind;
    const std::pair<std::string, Kind> cases[] = {
        {"https://api.example.com/", Kind::domain},
        {"https://api.b.c1/", Kind::domain},  // the last label ends in a digit but is no number
        {"https://a.0x1g/", Kind::domain},    // nor a hexadecimal one
        {"http://1.2.3.4./", Kind::ipv4},
        {"http://0x7f.1/", Kind::ipv4},
        {"http://[::1]:8080/", Kind::ipv6},
        {"custom://Host.Name/p", Kind::opaque},
        {"custom:///p", Kind::empty},
        {"file:///C:/x", Kind::empty},
        {"file://localhost/x", Kind::empty},
    };
    for (const auto& [input, kind] : cases) {
        const auto url = qn::parse_url(input);
        ASSERT_TRUE(url.has_value()) << input << ": " << url.error();
        ASSERT_TRUE(url->host.has_value()) << input;
        EXPECT_EQ(url->host->kind, kind) << input;
    }
    EXPECT_FALSE(qn::parse_url("mailto:x@y.z")->host.has_value());
}

TEST(ParseUrl, ResolvesReferencesAgainstABase) {
    const auto base = qn::parse_url("https://api.example.com/v1/chat?x=1#f");
    ASSERT_TRUE(base.has_value());
    const std::pair<std::string, std::string> cases[] = {
        {"/v1/quota", "https://api.example.com/v1/quota"},
        {"quota", "https://api.example.com/v1/quota"},
        {"../credits", "https://api.example.com/credits"},
        {"?y=2", "https://api.example.com/v1/chat?y=2"},
        {"#top", "https://api.example.com/v1/chat?x=1#top"},
        {"//evil.test/steal", "https://evil.test/steal"},
        {"\\\\evil.test/steal", "https://evil.test/steal"},
        {"https:other.test", "https://api.example.com/v1/other.test"},
        {"http://other.test/x", "http://other.test/x"},
        {"", "https://api.example.com/v1/chat?x=1"},
    };
    for (const auto& [reference, expected] : cases) {
        const auto url = qn::parse_url(reference, &*base);
        ASSERT_TRUE(url.has_value()) << reference << ": " << url.error();
        EXPECT_EQ(url->href(), expected) << reference;
    }
    const auto opaque = qn::parse_url("mailto:x@y.z");
    ASSERT_TRUE(opaque.has_value());
    EXPECT_EQ(qn::parse_url("/a", &*opaque).error(), "relative URL with a cannot-be-a-base base");
}

}  // namespace
