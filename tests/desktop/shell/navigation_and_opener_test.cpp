// Tests of what the window takes for its own page, and of the URL opener opening web addresses only.
#include "desktop/shell/navigation_policy.hpp"
#include "desktop/shell/url_opener.hpp"

#include <gtest/gtest.h>

namespace qn {
namespace {

TEST(NavigationPolicy, OnlyOurOwnOriginIsOurPage) {
    for (const auto* uri : {"qn://app/index.html", "qn://app/", "qn://app", "qn://app/index.html#usage"}) {
        EXPECT_TRUE(is_own_page(uri)) << uri;
    }
    for (const auto* uri :
         {"qn://ipc/", "qn://app.evil/", "qn://application/", "QN://app/", "https://app/",
          "http://localhost/", "file:///etc/passwd", "about:blank", "data:text/html,x", ""}) {
        EXPECT_FALSE(is_own_page(uri)) << uri;
    }
}

TEST(UrlOpener, OpensOnlyWebAddresses) {
    for (const auto* url :
         {"http://example.com/", "https://example.com/a?b=c#d", "HTTPS://example.com", "http://"}) {
        EXPECT_TRUE(is_web_url(url)) << url;
    }
    for (const auto* url : {"file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.c", "qn://app/",
                            "example.com", " https://example.com", "", "ftp://example.com/"}) {
        EXPECT_FALSE(is_web_url(url)) << url;
    }
    GioUrlOpener opener;  // refuses before it launches anything
    const auto refused = opener.open("file:///etc/passwd");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("http"), std::string::npos);
}

}  // namespace
}  // namespace qn
