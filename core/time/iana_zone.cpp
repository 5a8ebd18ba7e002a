#include "core/time/iana_zone.hpp"

#include <date/tz.h>

#include <algorithm>

namespace qn {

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

}  // namespace qn
