// Picking one member's text out of a JSON object without building the document, such as a reply's usage.
#pragma once

#include <optional>
#include <string_view>

namespace qn {

// The text of the member `name` of the JSON object `text` (the last one when the name repeats, as a parser
// that builds the object keeps it); nothing when `text` is not one well-formed JSON object or has no such
// member. The other members are only stepped over, never copied, so a document of any size costs no
// memory beyond itself.
[[nodiscard]] std::optional<std::string_view> object_member_text(std::string_view text,
                                                                 std::string_view name);

}  // namespace qn
