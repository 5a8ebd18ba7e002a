// Tests of the settings: generated local keys, the port rule, which settings documents are read or refused,
// the written form, and the settings file's defaults, write-back and save errors.
#include "desktop/settings/settings.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

#include <gtest/gtest.h>

#include "desktop/settings/api_key.hpp"
#include "support/file_contents.hpp"
#include "tests/support/temporary_folder.hpp"

namespace qn {
namespace {

// "qn-" and 36 lower-case hexadecimal digits.
bool is_generated_key(const std::string& key) {
    // The length is 3 for the prefix plus 36 digits. It is tested first, so substr(3) is never
    // called on a text that is too short.
    return key.size() == 39 && key.starts_with("qn-") && std::ranges::all_of(key.substr(3), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

void write_file(const std::filesystem::path& path, std::string_view text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
}

TEST(ApiKey, WritesEachByteAsTwoDigitsInOrder) {
    std::array<std::byte, api_key_random_bytes> bytes{};
    // The values step by 15, giving 1, 16, 31 and so on up to 241 at index 16, that is 01, 10, 1f
    // and f1. Index 17 would give 256, which does not fit a byte; it is replaced below.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::byte(i * 15 + 1);
    // A value below 16 checks that the leading zero is written; otherwise the key would be a digit
    // short.
    bytes[0] = std::byte{0x0a};
    bytes[17] = std::byte{0xff};
    EXPECT_EQ(api_key_from_bytes(bytes), "qn-0a101f2e3d4c5b6a798897a6b5c4d3e2f1ff");
}

TEST(ApiKey, GeneratedKeysHaveTheShapeAndDiffer) {
    std::set<std::string> keys;
    for (int i = 0; i < 64; ++i) {
        auto key = generate_api_key();
        EXPECT_TRUE(is_generated_key(key)) << key;
        keys.insert(key);
    }
    // The set drops duplicates, so 64 entries mean that no key was repeated.
    EXPECT_EQ(keys.size(), 64u);
}

// This rule is for ports a user enters. Reading a settings file does not apply it: a stored 80 or
// 0 is accepted there.
TEST(PortRule, AcceptsFrom1024) {
    EXPECT_EQ(check_user_port(1023).error(), "请使用 1024 以上的端口");
    EXPECT_FALSE(check_user_port(0).has_value());
    EXPECT_TRUE(check_user_port(1024).has_value());
    EXPECT_TRUE(check_user_port(65535).has_value());
}

TEST(SettingsText, ReadsValidDocumentsUnchanged) {
    struct Case {
        std::string text;
        Settings expected;
    };
    const Case cases[] = {
        {R"({"port": 17890, "api_key": "qn-abc"})", {17890, "qn-abc"}},
        // Low ports and short keys are taken as stored.
        {R"({"port":80,"api_key":"k"})", {80, "k"}},
        {R"({"port":0,"api_key":""})", {0, ""}},
        {R"({"port":65535,"api_key":"x"})", {65535, "x"}},
        // Other keys are ignored, whatever they hold; key order is free; white space may follow.
        {R"({"api_key":"键 \"q\"","theme":{"a":[1,{"b":null}]},"port":2000})"
         "\n\t ",
         {2000, "键 \"q\""}},
    };
    for (const auto& c : cases) {
        auto settings = read_settings(c.text);
        ASSERT_TRUE(settings.has_value()) << c.text << ": " << settings.error();
        EXPECT_EQ(*settings, c.expected) << c.text;
    }
}

TEST(SettingsText, RefusesInvalidDocuments) {
    // One fault refuses the whole document. A port must be an integer from 0 to 65535, so even
    // 17890.0 and 1e3 fail. A repeated key is an error also when it is one that would be ignored.
    // Text after the object, a byte order mark, invalid UTF-8 and a hundred nested arrays are
    // refused too.
    const std::string cases[] = {
        "",
        "[]",
        "17890",
        R"({"port":70000,"api_key":"k"})",
        R"({"port":-1,"api_key":"k"})",
        R"({"port":17890.0,"api_key":"k"})",
        R"({"port":1e3,"api_key":"k"})",
        R"({"port":"17890","api_key":"k"})",
        R"({"port":null,"api_key":"k"})",
        R"({"port":17890,"api_key":5})",
        R"({"port":17890,"api_key":["k"]})",
        R"({"port":17890,"api_key":{"k":1}})",
        R"({"port":17890})",
        R"({"api_key":"k"})",
        R"({"port":1,"port":2,"api_key":"k"})",
        R"({"port":1,"api_key":"k","x":1,"x":2})",
        R"({"port":1,"api_key":"k"} {})",
        R"({"port":1,"api_key":"k"}x)",
        R"({"port":1,"api_key":"k",})",
        "\xEF\xBB\xBF{\"port\":1,\"api_key\":\"k\"}",
        "{\"port\":1,\"api_key\":\"\xff\"}",
        R"({"port":1,"api_key":"k","deep":)" + std::string(100, '[') + std::string(100, ']') + "}",
    };
    for (const auto& text : cases) EXPECT_FALSE(read_settings(text).has_value()) << text;
}

TEST(SettingsText, WritesTheTwoKeysPrettyWithoutFinalLineBreak) {
    // The port comes first, so the keys are not sorted by name, and the indent is two spaces. The
    // exact text matters here, not just its meaning.
    EXPECT_EQ(settings_text({17890, "qn-0123"}), "{\n  \"port\": 17890,\n  \"api_key\": \"qn-0123\"\n}");
    Settings unusual{1, "a\"b\\c\n钥匙"};
    // Quotes, a backslash, a line break and non-ASCII characters must be escaped so that reading
    // gives back the same key.
    EXPECT_EQ(read_settings(settings_text(unusual)), unusual);
}

class SettingsFile : public ::testing::Test {
protected:
    test::TemporaryFolder folder;
    // Only the path is named here; the file does not exist until a test writes it.
    std::filesystem::path path = folder.path() / "settings.json";
};

TEST_F(SettingsFile, MissingOrBrokenFileGivesDefaultsWithAFreshKey) {
    auto missing = load_settings(path);
    EXPECT_EQ(missing.port, default_gateway_port);
    EXPECT_TRUE(is_generated_key(missing.api_key));

    // The key in this file is valid, but the port is out of range, so both values are discarded
    // and a new key is generated.
    write_file(path, R"({"port":70000,"api_key":"kept?"})");
    auto out_of_range = load_settings(path);
    EXPECT_EQ(out_of_range.port, 17890);
    EXPECT_TRUE(is_generated_key(out_of_range.api_key));
    EXPECT_NE(out_of_range.api_key, missing.api_key);

    write_file(path, "{not json");
    EXPECT_TRUE(is_generated_key(load_settings(path).api_key));

    // A folder where the file should be cannot be read either.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    EXPECT_TRUE(is_generated_key(load_settings(path).api_key));
}

TEST_F(SettingsFile, WriteBackKeepsStoredValuesAndDropsOtherKeys) {
    // Port 80 lies below the limit for user entry and must still survive loading and saving. The
    // theme key is ignored on reading and therefore missing from what is written.
    write_file(path, R"({"theme":"dark","port":80,"api_key":"k"})");
    auto settings = load_settings(path);
    EXPECT_EQ(settings, (Settings{80, "k"}));

    ASSERT_TRUE(save_settings(settings, path).has_value());
    EXPECT_EQ(test::file_contents(path), "{\n  \"port\": 80,\n  \"api_key\": \"k\"\n}");
    struct stat info{};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The file holds the key, so only its owner may read or write it.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(load_settings(path), settings);
}

TEST_F(SettingsFile, SaveFailureGivesTheSystemErrorText) {
    // Saving does not create the missing parent folder. The error is the system's text with the
    // error number, here 2.
    auto result = save_settings({17890, "k"}, folder.path() / "missing" / "settings.json");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "No such file or directory (os error 2)");

    // The byte ff is not valid UTF-8, so this key cannot be written as JSON. The refusal must
    // leave no file behind, not even an empty one.
    EXPECT_FALSE(save_settings({17890, "bad \xff key"}, path).has_value());
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace qn
