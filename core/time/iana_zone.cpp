// Reads a zone file's footer rule once per process and answers from it after the zone's last transition.
#include "core/time/iana_zone.hpp"

// The POSIX rule reader of the date library names hh_mm_ss unqualified where both `date` and `std::chrono`
// are used, which is ambiguous since C++20 has its own; this declaration in its namespace settles the lookup.
namespace Posix {
using date::hh_mm_ss;
}  // namespace Posix
#include <date/ptz.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "core/fs/atomic_file.hpp"
#include "core/time/tzif_tail.hpp"

namespace qn {

// The rule a zone file gives for the times from `from` on.
struct LaterZoneRule {
    std::chrono::sys_seconds from;
    Posix::time_zone rule;
};

namespace {

// Where the date library reads the zone files (it does not say): the same places, in the same order.
std::filesystem::path zone_folder() {
    std::error_code error;
    if (std::filesystem::is_directory("/usr/share/zoneinfo/uclibc", error)) {
        return "/usr/share/zoneinfo/uclibc";
    }
    return "/usr/share/zoneinfo";
}

// The rule of the zone's file for its later times; null when the file cannot be read or gives no rule that
// the POSIX reader takes (its 2025 data has one such rule, Greenland's, whose change times are negative),
// in which case the last listed offset stays in force as before.
std::unique_ptr<const LaterZoneRule> read_later_rule(const date::time_zone& zone) {
    const auto file = read_whole_file(zone_folder() / zone.name());
    if (!file) {
        return nullptr;
    }
    const auto tail = read_tzif_tail(*file);
    if (!tail || tail->rule.empty()) {
        return nullptr;
    }
    try {
        // A file that lists no transitions has its rule in force at all times.
        const std::chrono::sys_seconds from =
            tail->last_transition.value_or(std::chrono::sys_seconds{std::chrono::seconds::min()});
        return std::make_unique<const LaterZoneRule>(LaterZoneRule{from, Posix::time_zone{tail->rule}});
    } catch (...) {
        return nullptr;
    }
}

// Each zone's later rule, read from its file on the zone's first use, like the database the date library
// keeps for the process. Entries are never removed, so the rules stay where they are.
class LaterRules {
public:
    const LaterZoneRule* of(const date::time_zone& zone) {
        {
            const std::lock_guard lock(mutex_);
            if (const auto it = rules_.find(&zone); it != rules_.end()) {
                return it->second.get();
            }
        }
        // Read without the lock; when two threads read the same zone the first one's copy is kept.
        auto rule = read_later_rule(zone);
        const std::lock_guard lock(mutex_);
        return rules_.try_emplace(&zone, std::move(rule)).first->second.get();
    }

private:
    std::mutex mutex_;
    std::unordered_map<const date::time_zone*, std::unique_ptr<const LaterZoneRule>> rules_;
};

LaterRules& later_rules() {
    static LaterRules rules;
    return rules;
}

}  // namespace

const date::time_zone* find_iana_zone(std::string_view name) {
    // The database is read from the zoneinfo folder, where "localtime" is the machine's own setting rather
    // than a zone of the database.
    if (name.empty() || name == "localtime" || name.front() == '/') {
        return nullptr;
    }
    try {
        const auto& zones = date::get_tzdb().zones;
        const auto it = std::lower_bound(zones.begin(), zones.end(), name,
                                         [](const date::time_zone& zone, std::string_view key) {
                                             return std::string_view(zone.name()) < key;
                                         });
        if (it == zones.end() || it->name() != name) {
            return nullptr;
        }
        return &*it;
    } catch (...) {
        return nullptr;
    }
}

std::optional<IanaZone> IanaZone::find(std::string_view name) {
    const date::time_zone* zone = find_iana_zone(name);
    if (!zone) {
        return std::nullopt;
    }
    return IanaZone(*zone, later_rules().of(*zone));
}

date::sys_info IanaZone::info(std::chrono::sys_seconds instant) const {
    if (later_ && instant >= later_->from) {
        return later_->rule.get_info(instant);
    }
    return listed_->get_info(instant);
}

date::local_info IanaZone::info(date::local_seconds local) const {
    date::local_info info = listed_->get_info(local);
    // A local time the listed transitions place wholly after the last of them belongs to the rule. Around
    // that transition itself the listed data decide; the rule agrees with them there.
    if (later_ && info.result == date::local_info::unique &&
        std::chrono::sys_seconds{local.time_since_epoch() - info.first.offset} >= later_->from) {
        return later_->rule.get_info(local);
    }
    return info;
}

}  // namespace qn
