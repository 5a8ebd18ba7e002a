// Tests of the quota address: absolute and relative endpoints, the "GET" prefix, white space, other domains.
#include "core/quota/quota_url.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qn {
namespace {

// The two error texts differ by stage: an endpoint that yields no full address ends as "relative
// URL without a base", while one that does can still be refused for its scheme or its domain.
TEST(QuotaUrl, AddressTable) {
    const std::string base = "https://api.example.com/openai";
    const std::string off_domain = "接口地址必须在 api.example.com 或 example.com 域名下；Key 会发到这个地址";
    struct Case {
        std::string quota_api;
        std::string base_url;
        std::string expected;  // the address, or the error text
        bool ok;
    };
    // A leading slash replaces the whole path of the base, so "/api/v1/usage" drops "/openai".
    // "GET" counts only in capitals; "get /api/v1/usage" stays whole and is no address.
    // "//other.dev/credits" also starts with a slash but names a host of its own, hence the domain
    // error.
    const Case cases[] = {
        {"GET /api/v1/usage", base, "https://api.example.com/api/v1/usage", true},
        {" \t GET  /api/v1/usage?days=1 \n", base, "https://api.example.com/api/v1/usage?days=1", true},
        {"\u3000GET\u3000/key\u00a0", base, "https://api.example.com/key", true},
        {"GET/key", base, "https://api.example.com/key", true},
        {"/v1/../key", base, "https://api.example.com/key", true},
        {"https://billing.example.com/credits", base, "https://billing.example.com/credits", true},
        {"GET https://API.example.com:443/credits", base, "https://api.example.com/credits", true},
        {"get /api/v1/usage", base, "relative URL without a base", false},
        {"", base, "relative URL without a base", false},
        {"  GET  ", base, "relative URL without a base", false},
        {"https://other.dev/credits", base, off_domain, false},
        {"//other.dev/credits", base, off_domain, false},
        {"http://api.example.com/credits", base, "接口地址必须用 https", false},
        {"/key", "not an address", "relative URL without a base", false},
    };
    for (const Case& c : cases) {
        const auto url = quota_url(c.quota_api, c.base_url);
        // A wrong outcome ends the test at this row; a wrong text only marks it and the next row
        // runs. The conditional picks the side that exists, since error() must not be called on a
        // success.
        ASSERT_EQ(url.has_value(), c.ok) << c.quota_api << " → " << (url ? *url : url.error());
        EXPECT_EQ(url ? *url : url.error(), c.expected) << c.quota_api;
    }
}

}  // namespace
}  // namespace qn
