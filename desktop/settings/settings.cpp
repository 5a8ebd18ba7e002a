// A SAX reader checks duplicate keys, number kinds and nesting, which nlohmann-json's document form loses.
#include "desktop/settings/settings.hpp"

#include <limits>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "core/fs/atomic_file.hpp"
#include "core/text/utf8_lossy.hpp"
#include "desktop/io_error_text.hpp"
#include "desktop/settings/api_key.hpp"

namespace qn {
namespace {

using Json = nlohmann::json;

// Nesting allowed inside ignored members; the file is ours, but a user may have edited it.
constexpr std::size_t max_depth = 64;

// Reads the settings object event by event, so that duplicate keys, integer versus float literals and the
// nesting depth can be checked, none of which the document form of the library keeps.
class SettingsReader final : public nlohmann::json_sax<Json> {
public:
    std::optional<std::string> error;
    std::optional<std::uint16_t> port;
    std::optional<std::string> api_key;

    bool null() override { return member_value("null"); }
    bool boolean(bool) override { return member_value("a boolean"); }
    bool number_integer(number_integer_t) override { return member_value("a negative number"); }
    bool number_unsigned(number_unsigned_t value) override {
        if (depth_ == 1 && key_ == "port") {
            if (value > std::numeric_limits<std::uint16_t>::max()) return fail("port is out of range");
            port = static_cast<std::uint16_t>(value);
            return true;
        }
        return member_value("a number");
    }
    bool number_float(number_float_t, const string_t&) override {
        return member_value("a fractional number");
    }
    bool string(string_t& value) override {
        if (depth_ == 1 && key_ == "api_key") {
            api_key = std::move(value);
            return true;
        }
        return member_value("a string");
    }
    bool binary(binary_t&) override { return member_value("binary data"); }
    bool start_object(std::size_t) override {
        if (depth_ == 0 && seen_top_level_) return fail("more than one value");
        seen_top_level_ = true;
        return enter();
    }
    bool key(string_t& name) override {
        if (depth_ == 1) {
            if (!keys_.insert(name).second) return fail("key \"" + name + "\" given twice");
            key_ = std::move(name);
        }
        return true;
    }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override {
        if (depth_ == 0) return fail("settings are not a JSON object");
        if (depth_ == 1 && is_setting_key()) return fail(key_ + " is an array");
        return enter();
    }
    bool end_array() override { return leave(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
        return fail("not valid JSON at byte " + std::to_string(position));
    }

private:
    std::size_t depth_ = 0;
    bool seen_top_level_ = false;
    std::string key_;
    std::set<std::string> keys_;

    bool is_setting_key() const { return key_ == "port" || key_ == "api_key"; }

    bool fail(std::string message) {
        if (!error) error = std::move(message);
        return false;
    }
    bool enter() {
        if (depth_ == 1 && is_setting_key()) return fail(key_ + " is an object");
        if (++depth_ > max_depth) return fail("nested too deeply");
        return true;
    }
    bool leave() {
        --depth_;
        return true;
    }
    // A scalar: at the top level it means the document is no object; as a setting it has the wrong type.
    bool member_value(const char* kind) {
        if (depth_ == 0) return fail("settings are not a JSON object");
        if (depth_ == 1 && is_setting_key()) return fail(key_ + " is " + kind);
        return true;
    }
};

}  // namespace

std::expected<void, std::string> check_user_port(std::uint16_t port) {
    if (port < lowest_user_port) return std::unexpected(std::string("请使用 1024 以上的端口"));
    return {};
}

Settings default_settings() {
    return Settings{default_gateway_port, generate_api_key()};
}

std::expected<Settings, std::string> read_settings(std::string_view text) {
    // The library would skip a byte-order mark; a settings file with one is not plain JSON.
    if (text.starts_with("\xEF\xBB\xBF"))
        return std::unexpected(std::string("starts with a byte-order mark"));
    SettingsReader reader;
    bool parsed = Json::sax_parse(text, &reader, nlohmann::detail::input_format_t::json, /*strict=*/true);
    if (!parsed || reader.error) return std::unexpected(reader.error.value_or("not valid JSON"));
    if (!reader.port) return std::unexpected(std::string("port is missing"));
    if (!reader.api_key) return std::unexpected(std::string("api_key is missing"));
    return Settings{*reader.port, std::move(*reader.api_key)};
}

std::string settings_text(const Settings& settings) {
    nlohmann::ordered_json document;
    document["port"] = settings.port;
    document["api_key"] = settings.api_key;
    return document.dump(2);
}

Settings load_settings(const std::filesystem::path& path) {
    auto text = read_whole_file(path);
    if (!text) return default_settings();
    auto settings = read_settings(*text);
    if (!settings) return default_settings();
    return std::move(*settings);
}

std::expected<void, std::string> save_settings(const Settings& settings, const std::filesystem::path& path) {
    // JSON holds text only; a key that is not UTF-8 is refused rather than stored altered.
    if (!is_valid_utf8(settings.api_key))
        return std::unexpected(std::string("API Key 不是有效的 UTF-8 文本"));
    auto written = replace_file_with_fresh_temp(path, settings_text(settings));
    if (!written) return std::unexpected(io_error_text(written.error()));
    return {};
}

}  // namespace qn
