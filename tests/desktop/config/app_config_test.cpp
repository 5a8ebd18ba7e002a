// Tests of the program's configuration: the one frameless window, the identity every place agrees on, the
// pages' content policy, and version parsing.
#include "desktop/config/app_config.hpp"

#include "core/product.hpp"

#include <gtest/gtest.h>

namespace qn {
namespace {

// Compares the context that generate_context builds from an empty asset table with literal values,
// and runs the version parser directly on good and bad text. The three context tests each build
// their own, so none depends on another having run. Each stops at its ASSERT_TRUE when generation
// fails, because the lines after it dereference the result.
TEST(AppConfig, ContextCarriesTheOneFramelessWindow) {
    const auto context = generate_context(AssetTable({}));
    ASSERT_TRUE(context) << context.error();
    const auto& window = context->window;
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.url, "index.html");
    EXPECT_EQ(window.title, "Rariruzadidav");
    EXPECT_EQ(std::pair(window.width, window.height), std::pair(1120, 760));
    EXPECT_EQ(std::pair(window.min_width, window.min_height), std::pair(900, 600));
    EXPECT_FALSE(window.decorations);
    EXPECT_TRUE(window.shadow);
    EXPECT_TRUE(window.resizable);
    EXPECT_FALSE(window.maximized);
    EXPECT_FALSE(window.fullscreen);
}

TEST(AppConfig, IdentityAgreesEverywhere) {
    const auto context = generate_context(AssetTable({}));
    ASSERT_TRUE(context);
    EXPECT_EQ(context->product_name, "RariruzAdidav");
    EXPECT_EQ(context->version, "0.1.3");
    // The literal above pins the number and this ties it to the shared constant, so a version
    // change must update the constant, the literal and the parsed triple below together.
    EXPECT_EQ(context->version, product_version);
    EXPECT_EQ(context->package.version, (SemanticVersion{0, 1, 3}));
    EXPECT_EQ(context->package.package_name, "quenlor-zodidi");
    EXPECT_EQ(user_agent(), context->product_name + "/" + context->version);

    // The identifier names the data folder, the same one the purge and start-up resolve.
    EXPECT_EQ(context->identifier, app_identifier);
}

TEST(AppConfig, PolicyKeepsThePageToItsOwnOriginAndTheIpcChannel) {
    const auto context = generate_context(AssetTable({}));
    ASSERT_TRUE(context);
    EXPECT_EQ(context->content_security_policy,
              "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src ipc: "
              "qn://ipc");
    // Catches ipc_origin drifting from the origin spelled out above; it also requires connect-src
    // to stay the last directive.
    EXPECT_TRUE(context->content_security_policy.ends_with(ipc_origin));
}

TEST(AppConfig, SemanticVersionParsing) {
    EXPECT_EQ(parse_semantic_version("0.1.3"), (SemanticVersion{0, 1, 3}));
    EXPECT_EQ(parse_semantic_version("10.20.30"), (SemanticVersion{10, 20, 30}));
    // Three parts exactly, none empty, digits only, no leading zero as in 01, and nothing after
    // the last digit, not even a space.
    for (const auto* bad : {"", "0.1", "0.1.", "0..3", "01.1.3", "0.1.3.4", "0.1.x", "-1.0.0", "0.1.3 "}) {
        EXPECT_FALSE(parse_semantic_version(bad)) << bad;
    }
}

}  // namespace
}  // namespace qn
