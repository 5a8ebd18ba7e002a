// Tests of serving the packed pages: content types by extension, page requests and fallbacks with the content
// policy, server errors, path normalisation, and the embedded table against the packed files.
#include "desktop/assets/asset_server.hpp"

#include <brotli/encode.h>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace qn {
namespace {

constexpr std::string_view policy = "default-src 'self'";
const std::string page = "<!doctype html><html><body><div id=\"root\"></div></body></html>";
const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";

// A table built from plain files, compressed the way the build packs them.
class TestTable {
public:
    TestTable(std::initializer_list<std::pair<std::string, std::string>> files) {
        for (const auto& [path, content] : files) {
            paths_.push_back(path);
            auto& out = data_.emplace_back(BrotliEncoderMaxCompressedSize(content.size()) + 16);
            std::size_t size = out.size();
            EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_DEFAULT_MODE, content.size(),
                                              reinterpret_cast<const uint8_t*>(content.data()), &size,
                                              out.data()));
            out.resize(size);
        }
        for (std::size_t i = 0; i < paths_.size(); ++i) entries_.push_back({paths_[i], data_[i]});
    }
    AssetTable table() const { return AssetTable(entries_); }
    void add_raw(std::string path, std::vector<unsigned char> bytes) {
        paths_.push_back(std::move(path));
        data_.push_back(std::move(bytes));
        entries_.push_back({paths_.back(), data_.back()});
    }

private:
    std::deque<std::string> paths_;
    std::deque<std::vector<unsigned char>> data_;
    std::vector<EmbeddedAsset> entries_;
};

TestTable site() {
    return TestTable{{"/index.html", page},
                     {"/assets/index-abc.js", "console.log(1)"},
                     {"/assets/index-abc.css", "body{}"},
                     {"/icon.png", png},
                     {"/assets/geist-latin.woff2", "wOF2font"},
                     {"/logos/openrouter.svg", "<svg/>"},
                     {"/docs.html", "<html>docs</html>"},
                     {"/guide/index.html", "<html>guide</html>"},
                     {"/a b/é.json", "{}"}};
}

TEST(AssetServer, ServesFilesWithTheTypeOfTheRequestedExtension) {
    const auto files = site();
    const auto table = files.table();
    struct Case {
        std::string_view request, body, type;
    };
    for (const auto& [request, body, type] : std::initializer_list<Case>{
             {"/assets/index-abc.js", "console.log(1)", "text/javascript"},
             {"/assets/index-abc.css", "body{}", "text/css"},
             {"/logos/openrouter.svg", "<svg/>", "image/svg+xml"},
             {"/icon.png", png, "image/png"},
             {"/assets/geist-latin.woff2", "wOF2font", "font/woff2"},
             {"/a%20b/%C3%A9.json", "{}", "application/json"},
             {"/assets/index%2Dabc.js", "console.log(1)", "text/javascript"},
         }) {
        const auto response = serve_asset(table, request, policy);
        EXPECT_EQ(response.status, 200) << request;
        EXPECT_EQ(response.body, body) << request;
        EXPECT_EQ(response.content_type, type) << request;
        EXPECT_FALSE(response.content_security_policy) << request;
    }
}

TEST(AssetServer, PageRequestsAndFallbacksServeHtmlWithThePolicy) {
    const auto files = site();
    const auto table = files.table();
    struct Case {
        std::string_view request, body;
    };
    for (const auto& [request, body] : std::initializer_list<Case>{
             {"/", page},
             {"", page},
             {"/index.html", page},
             {"/docs", "<html>docs</html>"},
             {"/guide", "<html>guide</html>"},
             {"/guide/", "<html>guide</html>"},
             {"/no/such/page", page},
         }) {
        const auto response = serve_asset(table, request, policy);
        EXPECT_EQ(response.status, 200) << request;
        EXPECT_EQ(response.body, body) << request;
        EXPECT_EQ(response.content_type, "text/html") << request;
        EXPECT_EQ(response.content_security_policy, std::string(policy)) << request;
    }
}

TEST(AssetServer, UnknownFileServesThePageUnderTheRequestedType) {
    const auto files = site();
    const auto table = files.table();
    for (const auto& [request, type] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
             {"/logos/nothing.svg", "image/svg+xml"},
             {"/Index.html", "text/html"},
             {"/assets/INDEX-ABC.JS", "text/html"},  // sniffed from the page it falls back to
         }) {
        const auto response = serve_asset(table, request, policy);
        EXPECT_EQ(response.status, 200) << request;
        EXPECT_EQ(response.body, page) << request;
        EXPECT_EQ(response.content_type, type) << request;
    }
}

TEST(AssetServer, OnlyAMissingPageIsAServerError) {
    const TestTable no_page{{"/icon.png", png}};
    const auto table = no_page.table();
    EXPECT_EQ(serve_asset(table, "/icon.png", policy).status, 200);
    for (const auto* request : {"/", "/index.html", "/other.js"}) {
        const auto response = serve_asset(table, request, policy);
        EXPECT_EQ(response.status, 500) << request;
        EXPECT_EQ(response.content_type, "text/plain");
        EXPECT_FALSE(response.content_security_policy);
    }

    TestTable corrupt{{"/index.html", page}};
    corrupt.add_raw("/broken.js", {0x1b, 0x20, 0x00});
    EXPECT_EQ(serve_asset(corrupt.table(), "/broken.js", policy).status, 500);
}

TEST(AssetServer, PathNormalization) {
    struct Case {
        std::string_view request, path;
    };
    for (const auto& [request, path] : std::initializer_list<Case>{
             {"", "index.html"},
             {"/", "index.html"},
             {"//", "index.html"},
             {"/a/", "a"},
             {"/%2F", "/"},
             {"/%41%62c", "Abc"},
             {"/100%", "100%"},
             {"/%zz%4", "%zz%4"},
         }) {
        EXPECT_EQ(normalize_asset_path(request), path) << request;
    }
}

TEST(AssetTable, EmbeddedTableHoldsEveryPackedFileByteForByte) {
    namespace fs = std::filesystem;
    const fs::path root = QN_PACKED_PAGES_DIR;
    const auto table = AssetTable::embedded();
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        std::string path(1, '/');
        path.append(entry.path().lexically_relative(root).generic_string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const auto stored = table.read(path);
        ASSERT_TRUE(stored) << path;
        ASSERT_TRUE(*stored) << path << ": " << stored->error();
        EXPECT_EQ(**stored, expected) << path;
    }
    EXPECT_EQ(table.size(), files);
    ASSERT_TRUE(table.find("/index.html"));
}

}  // namespace
}  // namespace qn
