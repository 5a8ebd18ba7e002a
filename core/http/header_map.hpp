// HTTP header fields as they came or will go, and the checks of header names and values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qn {

// HTTP header fields in arrival order. Names compare without regard to ASCII letter case; values are
// kept as raw bytes (a value may hold any byte a peer sent: check it before use).
class HeaderMap {
public:
    using Field = std::pair<std::string, std::string>;

    HeaderMap() = default;
    HeaderMap(std::initializer_list<Field> fields) : fields_(fields) {}

    void add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }
    // Replaces every field of that name by one field (appended when there was none).
    void set(std::string_view name, std::string value);
    // Removes every field of that name.
    void remove(std::string_view name);

    // The value of the first field of that name.
    [[nodiscard]] std::optional<std::string_view> find(std::string_view name) const;
    [[nodiscard]] bool contains(std::string_view name) const { return find(name).has_value(); }

    [[nodiscard]] const std::vector<Field>& fields() const { return fields_; }
    [[nodiscard]] std::size_t size() const { return fields_.size(); }
    [[nodiscard]] bool empty() const { return fields_.empty(); }
    auto begin() const { return fields_.begin(); }
    auto end() const { return fields_.end(); }

private:
    std::vector<Field> fields_;
};

// ASCII case-insensitive equality of two header names.
bool header_name_equals(std::string_view a, std::string_view b);

// True when every byte is visible ASCII (32 to 126) or a horizontal tab: the only header values this
// program sends or trusts.
bool is_visible_ascii_value(std::string_view value);

// True for a non-empty RFC 9110 token (the allowed characters of a header name).
bool is_header_name_token(std::string_view name);

}  // namespace qn
