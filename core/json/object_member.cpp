// One pass of the pull reader: the named member captured, every other one skipped, the whole still checked.
#include "core/json/object_member.hpp"

#include "core/json/json_reader.hpp"

namespace qn {

std::optional<std::string_view> object_member_text(std::string_view text, std::string_view name) {
    JsonReader reader(text);
    if (!reader.begin_object("an object")) return std::nullopt;
    std::optional<std::string_view> found;
    for (;;) {
        auto key = reader.next_key();
        if (!key) return std::nullopt;
        if (!*key) break;
        if (**key == name) {
            auto value = reader.capture_value();
            if (!value) return std::nullopt;
            found = *value;
        } else if (!reader.skip_value()) {
            return std::nullopt;
        }
    }
    if (!reader.finish()) return std::nullopt;
    return found;
}

}  // namespace qn
