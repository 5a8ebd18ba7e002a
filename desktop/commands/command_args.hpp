// Reading a command call's arguments by key and kind; each failure is worded as the reply the page gets.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include <nlohmann/json.hpp>

namespace qn {

// The argument object of one command call, read by key (the page's lower camel-case names, looked up
// exactly). Members the command does not read are ignored; nothing is converted from one JSON kind to
// another. Every failure is the whole reply text: "invalid args `key` for command `name`: reason".
class CommandArgs {
public:
    CommandArgs(std::string command, nlohmann::json args)
        : command_(std::move(command)), args_(std::move(args)) {}

    [[nodiscard]] const std::string& command() const { return command_; }

    std::expected<std::string, std::string> text(std::string_view key) const;
    // Null or absent: none.
    std::expected<std::optional<std::string>, std::string> optional_text(std::string_view key) const;
    std::expected<bool, std::string> boolean(std::string_view key) const;
    std::expected<std::uint16_t, std::string> port(std::string_view key) const;
    std::expected<std::uint32_t, std::string> u32(std::string_view key) const;
    std::expected<std::int32_t, std::string> i32(std::string_view key) const;
    // Any number, integer or not.
    std::expected<double, std::string> number(std::string_view key) const;
    // Any value, as it came.
    std::expected<nlohmann::json, std::string> value(std::string_view key) const;

private:
    const nlohmann::json* find(std::string_view key) const;
    std::string refusal(std::string_view key, std::string_view reason) const;
    std::string missing(std::string_view key) const;
    template <class Int>
    std::expected<Int, std::string> integer(std::string_view key, std::string_view expected) const;

    std::string command_;
    nlohmann::json args_;
};

// The values of several reads of one call, or the refusal of the first that failed in the order given, so
// that a body reads all its arguments in one step:
//     auto read = all_args(args.text("id"), args.boolean("enabled"));
template <class... Values>
std::expected<std::tuple<Values...>, std::string> all_args(std::expected<Values, std::string>... reads) {
    for (const std::string* refusal : {(reads ? nullptr : &reads.error())...}) {
        if (refusal != nullptr) return std::unexpected(*refusal);
    }
    return std::tuple<Values...>(std::move(*reads)...);
}

// How a JSON value is named in a refusal: "string \"x\"", "integer `5`", "floating point `1.5`", "boolean
// `true`", "null", "sequence", "map".
std::string describe_json_value(const nlohmann::json& value);

}  // namespace qn
