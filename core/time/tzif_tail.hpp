// Reading the end of a compiled zone file: its last transition and the POSIX rule for the times after it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace qn {

// What a compiled zone file (TZif, RFC 8536) says about the times after the transitions it lists: the last
// listed transition, if any, and the rule for later times from the file's footer, a POSIX TZ text such as
// "EST5EDT,M3.2.0,M11.1.0" (empty when the file gives none).
struct TzifTail {
    std::optional<std::chrono::sys_seconds> last_transition;
    std::string rule;
};

// The tail of the file's content `file`; nothing for a version 1 file, which has no footer, and for anything
// that is not a complete TZif file.
std::optional<TzifTail> read_tzif_tail(std::string_view file);

}  // namespace qn
