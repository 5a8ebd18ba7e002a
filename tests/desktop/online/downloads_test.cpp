// Tests of the catalog and model-directory downloads: falling through to the mirror, time-outs, the cache's
// freshness, what a fresh copy, a download or a failure gives, and what is cached, swapped in or installed.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include <gtest/gtest.h>

#include "core/catalog/catalog_json.hpp"
#include "core/runtime/runtime.hpp"
#include "desktop/online/cached_document.hpp"
#include "desktop/online/catalog_download.hpp"
#include "desktop/online/fetch_first.hpp"
#include "desktop/online/model_square.hpp"
#include "tests/desktop/online/online_test_support.hpp"
#include "tests/support/core/builtin_document.hpp"
#include "tests/support/fake_upstream.hpp"
#include "tests/support/run_async.hpp"
#include "tests/support/temporary_folder.hpp"

namespace qn {
namespace {

using namespace std::chrono_literals;
using test::FakeUpstream;
using test::UpstreamScript;
namespace fs = std::filesystem;

// Downloads from two fake loopback servers, one as the raw host and one as its mirror, into a
// temporary folder. The first tests call fetch_first and the freshness check directly; the two
// derived fixtures pass get_catalog and get_model_square a source whose callbacks record what they
// are given. A fresh file answers without the network unless a refresh is asked for; otherwise the
// text goes from a host through parsing into the file and then to the callbacks. Hosts are
// scripted before the call, and a path left unscripted answers 404, which some tests use as the
// failing host.
constexpr const char* raw_catalog = "/RariruzAdidav/catalog/dist/catalog.json";
constexpr const char* mirror_catalog = "/gh/RariruzAdidav/catalog@dist/catalog.json";
constexpr const char* raw_models = "/RariruzAdidav/catalog/dist/models.json";
constexpr const char* mirror_models = "/gh/RariruzAdidav/catalog@dist/models.json";

class DownloadTest : public ::testing::Test {
protected:
    // The variables are removed for the whole process and not restored, and this happens before
    // the test body makes its first request.
    DownloadTest() { test::clear_proxy_environment(); }

    template <class T>
    T run(asio::awaitable<T> task) {
        // Hands back the coroutine's finished result, so the checks after a call see every effect
        // the download had.
        return test::run_async(runtime.executor(), std::move(task));
    }

    // Raw comes before mirror, the order in which the addresses are tried. The two hosts left
    // empty play no part in these downloads.
    OnlineEndpoints endpoints() const { return {raw.base_url(), mirror.base_url(), {}, {}}; }

    // Ages a file as if it was written `age` ago.
    static void age_file(const fs::path& path, fs::file_time_type::duration age) {
        fs::last_write_time(path, fs::file_time_type::clock::now() - age);
    }

    Runtime runtime{2};
    FakeUpstream raw;
    FakeUpstream mirror;
    test::TemporaryFolder folder;
};

// ---- fetch_first ----

TEST_F(DownloadTest, FailedFirstAddressFallsThroughToTheMirror) {
    raw.on(raw_catalog, UpstreamScript::reply(404, "gone"));
    mirror.on(mirror_catalog, UpstreamScript::reply(200, "mirror text"));
    const auto text = run(fetch_first(catalog_addresses(endpoints())));
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, "mirror text");
    EXPECT_EQ(raw.request_count(), 1u);
    EXPECT_EQ(mirror.requests().at(0).method, "GET");
    // Both hosts are looked at, so the fallback request is covered too; at(0) throws if one of
    // them was never asked.
    for (const auto& host : {&raw, &mirror})
        EXPECT_FALSE(host->requests().at(0).headers.contains("User-Agent"));
}

TEST_F(DownloadTest, FirstSuccessEndsTheListAndInvalidUtf8IsReplaced) {
    // The byte FF can't begin a character and gives one U+FFFD; E4 B8 is the start of a three-byte
    // character that breaks off and gives one for both bytes. Hence two replacements for three bad
    // bytes.
    raw.on(raw_models, UpstreamScript::reply(200, "ok \xFF\xE4\xB8 end"));
    const auto text = run(fetch_first(model_directory_addresses(endpoints())));
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, "ok \xEF\xBF\xBD\xEF\xBF\xBD end");
    EXPECT_EQ(mirror.request_count(), 0u);
}

TEST_F(DownloadTest, AllFailingReportsTheLastAddressesError) {
    mirror.on(mirror_catalog, UpstreamScript::reply(500, "{}"));
    // The first address refuses the connection and the second answers 500, so the expected text
    // shows which of the two errors is kept.
    const OnlineEndpoints hosts{test::refused_host, mirror.base_url(), {}, {}};
    const auto text = run(fetch_first(catalog_addresses(hosts)));
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), "服务器不可用：HTTP status server error (500 Internal Server Error) for url (" +
                                mirror.url(mirror_catalog) + ")");
}

TEST_F(DownloadTest, StalledAddressTimesOutAndTheNextOneIsTried) {
    raw.on(raw_catalog, UpstreamScript::silent());
    mirror.on(mirror_catalog, UpstreamScript::reply(200, "late but fine"));
    const auto started = std::chrono::steady_clock::now();
    // The 300 ms apply to each address by itself: the silent host uses up its own share, and the
    // mirror still gets time to answer.
    const auto text = run(fetch_first(catalog_addresses(endpoints()), 300ms));
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, "late but fine");
    // A loose bound for slow machines, yet under the default of 10 s, so it fails if the limit
    // passed in is ignored.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(download_timeout, 10s);
}

// ---- freshness ----

TEST_F(DownloadTest, FreshnessEdges) {
    const fs::path path = folder.path() / "catalog.json";
    // One fixed time serves both to set the file's age and to judge it, so the edge cases don't
    // depend on how fast the test runs.
    const auto now = fs::file_time_type::clock::now();
    EXPECT_FALSE(is_cache_fresh(path, now)) << "missing file";
    {
        std::ofstream(path) << "x";
    }
    struct Case {
        fs::file_time_type::duration age;
        bool fresh;
    };
    // The limit is 30 minutes and excludes its end: 1799.9 s is fresh and 1800 s is not. A file
    // dated 5 s in the future has a negative age and counts as stale.
    for (const Case c :
         {Case{0s, true}, Case{1799900ms, true}, Case{1800s, false}, Case{7200s, false}, Case{-5s, false}}) {
        fs::last_write_time(path, now - c.age);
        EXPECT_EQ(is_cache_fresh(path, now), c.fresh)
            << std::chrono::duration_cast<std::chrono::milliseconds>(c.age).count() << " ms";
    }
}

// ---- get_catalog ----

class CatalogDownloadTest : public DownloadTest {
protected:
    // Version 7 marks the catalog held in memory, so a reply with 7 shows that no download
    // replaced it.
    CatalogDownloadTest() { held.version = 7; }

    // The callbacks lock because they are called from the download coroutine on the runtime's
    // executor; the tests read the same fields without the lock once run has returned.
    CatalogSource source() {
        return {file,
                [this] {
                    std::lock_guard lock(mutex);
                    return held;
                },
                [this](Catalog catalog) {
                    std::lock_guard lock(mutex);
                    held = std::move(catalog);
                    ++replacements;
                },
                [this](const Catalog& catalog) -> std::expected<void, std::string> {
                    std::lock_guard lock(mutex);
                    // Noted before the error is returned, so a value of 0 in a test means that the
                    // resync was never reached.
                    resynced_with = catalog.providers.size();
                    if (resync_error) return std::unexpected(*resync_error);
                    return {};
                }};
    }

    std::expected<nlohmann::json, std::string> get(bool refresh) {
        return run(get_catalog(source(), endpoints(), refresh));
    }

    const std::string catalog_text = test::builtin_document_text("catalog.json");
    // The folder belongs to the base class and is therefore constructed before this path is built
    // from it.
    std::shared_ptr<CachedDocument> file = std::make_shared<CachedDocument>(folder.path() / "catalog.json");
    std::mutex mutex;
    Catalog held;
    int replacements = 0;
    std::size_t resynced_with = 0;
    std::optional<std::string> resync_error;
};

TEST_F(CatalogDownloadTest, FreshCopyAnswersFromMemoryWithoutTheNetwork) {
    {
        // Text that can't be parsed proves that the fresh file is judged by its age alone and its
        // content is not read.
        std::ofstream(file->path()) << "not even a catalog";
    }
    age_file(file->path(), 600s);
    const auto reply = get(false);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ((*reply)["version"], 7);
    EXPECT_EQ(raw.request_count() + mirror.request_count(), 0u);
}

TEST_F(CatalogDownloadTest, DownloadIsCachedSwappedInAndResynced) {
    raw.on(raw_catalog, UpstreamScript::reply(200, catalog_text));
    const auto parsed = parse_catalog(catalog_text);
    ASSERT_TRUE(parsed);
    // The first pass downloads because no file exists yet. The second finds the copy just written,
    // which is fresh, and downloads again only because refresh is set.
    for (const bool refresh : {false, true}) {
        const auto reply = get(refresh);
        ASSERT_TRUE(reply) << reply.error();
        // The reply is the parsed catalog written out again, while the file checked below keeps
        // the downloaded text byte for byte.
        EXPECT_EQ(*reply, nlohmann::json::parse(write_catalog(*parsed)));
        EXPECT_EQ(held, *parsed);
        EXPECT_EQ(resynced_with, parsed->providers.size());
    }
    EXPECT_EQ(raw.request_count(), 2u) << "a refresh downloads although the copy is fresh";
    std::ifstream in(file->path(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), catalog_text);
    EXPECT_EQ(fs::status(file->path()).permissions() & fs::perms::others_read, fs::perms::none);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1)
        << "no temporary file left behind";
}

TEST_F(CatalogDownloadTest, UnparsableDownloadDoesNotTryTheMirror) {
    // The version is a string where a number is needed. The download itself succeeded, so the
    // mirror isn't asked even though it holds a good catalog.
    raw.on(raw_catalog, UpstreamScript::reply(200, "{\"version\": \"one\"}"));
    mirror.on(mirror_catalog, UpstreamScript::reply(200, catalog_text));
    const auto quiet = get(false);
    ASSERT_TRUE(quiet) << quiet.error();
    EXPECT_EQ((*quiet)["version"], 7);
    const auto loud = get(true);
    ASSERT_FALSE(loud);
    EXPECT_NE(loud.error().find("line 1 column"), std::string::npos) << loud.error();
    EXPECT_EQ(mirror.request_count(), 0u);
    // Parsing comes before writing, so a bad download leaves neither a file nor a changed catalog
    // behind.
    EXPECT_FALSE(fs::exists(file->path()));
    EXPECT_EQ(replacements, 0);
}

// Neither host is scripted, so both answer 404. The error names the mirror, the last address
// tried, and shows up only when refresh is set.
TEST_F(CatalogDownloadTest, FailingHostsFallBackQuietlyUnlessRefreshing) {
    const auto quiet = get(false);
    ASSERT_TRUE(quiet) << quiet.error();
    EXPECT_EQ((*quiet)["version"], 7);
    const auto loud = get(true);
    ASSERT_FALSE(loud);
    EXPECT_TRUE(loud.error().starts_with("服务器不可用：HTTP status client error (404 Not Found) for url (" +
                                         mirror.url(mirror_catalog)))
        << loud.error();
}

TEST_F(CatalogDownloadTest, FailedWriteIsReportedEvenWithoutRefresh) {
    raw.on(raw_catalog, UpstreamScript::reply(200, catalog_text));
    // A directory in the file's place makes the write fail. It is aged by an hour, past the 30
    // minutes, or it would pass for a fresh copy and nothing would be downloaded.
    fs::create_directory(file->path());
    age_file(file->path(), 3600s);
    const auto reply = get(false);
    ASSERT_FALSE(reply);
    EXPECT_NE(reply.error().find("(os error "), std::string::npos) << reply.error();
    // The file is written before the swap, so a failed write leaves the catalog in memory and the
    // resync untouched.
    EXPECT_EQ(replacements, 0);
    EXPECT_EQ(resynced_with, 0u);
}

TEST_F(CatalogDownloadTest, FailedResyncIsReportedAfterTheSwap) {
    raw.on(raw_catalog, UpstreamScript::reply(200, catalog_text));
    resync_error = "disk full";
    const auto reply = get(true);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "disk full");
    // A failed resync rolls nothing back: the new catalog stays in memory and on disk, and only
    // the reply carries the error.
    EXPECT_EQ(replacements, 1);
    EXPECT_TRUE(fs::exists(file->path()));
}

// ---- get_model_square ----

class ModelSquareTest : public DownloadTest {
protected:
    ModelDirectorySource source() {
        return {file, R"({"models":[],"builtin":true})", [this](std::vector<ModelEntry> directory) {
                    std::lock_guard lock(mutex);
                    installed = std::move(directory);
                }};
    }

    std::expected<nlohmann::json, std::string> get(bool refresh) {
        return run(get_model_square(source(), endpoints(), refresh));
    }

    std::shared_ptr<CachedDocument> file = std::make_shared<CachedDocument>(folder.path() / "models.json");
    std::mutex mutex;
    // Empty until the callback runs, which tells "never installed" apart from "installed with no
    // models".
    std::optional<std::vector<ModelEntry>> installed;
};

TEST_F(ModelSquareTest, DownloadedDocumentIsCachedInstalledAndReplied) {
    const std::string text = test::builtin_document_text("models.json");
    // The raw host is left unscripted, so the document arrives by way of its 404 and the mirror.
    mirror.on(mirror_models, UpstreamScript::reply(200, text));
    const auto reply = get(false);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, nlohmann::json::parse(text));
    ASSERT_TRUE(installed);
    EXPECT_EQ(*installed, parse_model_directory(*reply));
    EXPECT_FALSE(installed->empty());
    std::ifstream in(file->path(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
}

TEST_F(ModelSquareTest, DocumentWithoutModelsInstallsAnEmptyDirectory) {
    // Whitespace after the JSON value is accepted; other trailing text is an error, as the last
    // test shows.
    raw.on(raw_models, UpstreamScript::reply(200, "{\"version\":3}  \n"));
    const auto reply = get(true);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, nlohmann::json({{"version", 3}}));
    ASSERT_TRUE(installed);
    EXPECT_TRUE(installed->empty());
}

TEST_F(ModelSquareTest, LocalAnswersTouchNoGatewayDirectory) {
    // Unreachable and no file: the built-in document.
    auto reply = get(false);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ((*reply)["builtin"], true);
    // A fresh file is read as it stands, broken or not.
    {
        std::ofstream(file->path()) << "{\"mine\":1}";
    }
    reply = get(false);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, nlohmann::json({{"mine", 1}}));
    {
        std::ofstream(file->path()) << "{\"mine\":";
    }
    reply = get(false);
    ASSERT_FALSE(reply);
    // Neither the built-in document nor a local file is installed; that takes a download.
    EXPECT_FALSE(installed);
    // The first call found no file and asked the host. The two later calls had a file written a
    // moment before and stayed local.
    EXPECT_EQ(raw.request_count(), 1u) << "only the stale first call asked the network";
}

TEST_F(ModelSquareTest, RefreshOverwritesABrokenFreshFile) {
    {
        std::ofstream(file->path()) << "{broken";
    }
    raw.on(raw_models, UpstreamScript::reply(200, "{\"models\":[]}"));
    // Without refresh the broken file would be fresh and its parse error would be the reply.
    const auto reply = get(true);
    ASSERT_TRUE(reply) << reply.error();
    std::ifstream in(file->path(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{\"models\":[]}");
}

TEST_F(ModelSquareTest, NonJsonDownloadAndFailedWrite) {
    raw.on(raw_models, UpstreamScript::reply(200, "{} trailing"));
    auto reply = get(true);
    ASSERT_FALSE(reply);
    EXPECT_FALSE(installed);
    // The rejected text was not cached, so this call downloads it again, fails again and falls
    // back to the built-in document.
    reply = get(false);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ((*reply)["builtin"], true);

    raw.on(raw_models, UpstreamScript::reply(200, "{}"));
    fs::create_directory(file->path());
    age_file(file->path(), 3600s);
    reply = get(false);
    // Without refresh a failed download is hidden, but a failed write is reported all the same,
    // and it comes before the install.
    ASSERT_FALSE(reply);
    EXPECT_NE(reply.error().find("(os error "), std::string::npos) << reply.error();
    EXPECT_FALSE(installed);
}

}  // namespace
}  // namespace qn
