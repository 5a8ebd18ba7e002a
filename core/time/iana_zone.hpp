// IANA time zones that go on following their file's own rule after the last listed transition (past 2037).
#pragma once

#include <date/tz.h>

#include <chrono>
#include <optional>
#include <string_view>

namespace qn {

// The zone of the system's IANA time-zone database named exactly `name` (case-sensitive; link names count),
// or null. "localtime" and file paths name no zone. Never throws: a missing database finds nothing.
const date::time_zone* find_iana_zone(std::string_view name);

struct LaterZoneRule;

// A zone of the system's IANA database with the rule its file gives for the times after the transitions it
// lists. The date library reads only the listed transitions, which the system's files carry up to 2037, and
// keeps the last offset from then on; past the last one this zone follows the file's rule, so that summer
// time goes on.
class IanaZone {
public:
    // The zone named `name` as find_iana_zone reads it, or nothing.
    static std::optional<IanaZone> find(std::string_view name);

    [[nodiscard]] date::sys_info info(std::chrono::sys_seconds instant) const;
    [[nodiscard]] date::local_info info(date::local_seconds local) const;

private:
    IanaZone(const date::time_zone& listed, const LaterZoneRule* later) : listed_(&listed), later_(later) {}

    const date::time_zone* listed_;
    const LaterZoneRule* later_;  // null when the file gives no rule that this zone can follow
};

}  // namespace qn
