// settings.json: the gateway's port and local key, read strictly, with defaults when the file is unusable.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace qn {

inline constexpr std::uint16_t default_gateway_port = 17890;
// The lowest port the user may move the gateway to; lower ports are reserved for system services.
inline constexpr std::uint16_t lowest_user_port = 1024;

// The application's own settings, as kept in settings.json in the data folder.
struct Settings {
    std::uint16_t port = default_gateway_port;  // TCP port of the gateway on 127.0.0.1
    std::string api_key;                        // the local key clients present to the gateway

    friend bool operator==(const Settings&, const Settings&) = default;
};

// Accepts a port the user asks the gateway to listen on, or gives the message shown to the user.
std::expected<void, std::string> check_user_port(std::uint16_t port);

// Port 17890 and a newly generated local key.
Settings default_settings();

// Reads the text of settings.json: one JSON object and nothing but white space after it, with an integer
// `port` from 0 to 65535 and a string `api_key`; both required, no key given twice, other keys ignored.
// The error text says what was wrong (for diagnostics; it never contains the key).
std::expected<Settings, std::string> read_settings(std::string_view text);

// The text of settings.json: the two keys in the order port, api_key, two-space indent, no final line break.
// The key must be UTF-8 text.
std::string settings_text(const Settings& settings);

// The settings stored at `path`, or the defaults (with a new key) when the file is missing, unreadable or
// not valid. Never fails.
Settings load_settings(const std::filesystem::path& path);

// Replaces the file at `path` with the settings (owner-only, through a temporary file and a rename). The
// error is the display text of the file-system error, or a refusal of a key that is not UTF-8 text.
std::expected<void, std::string> save_settings(const Settings& settings, const std::filesystem::path& path);

}  // namespace qn
