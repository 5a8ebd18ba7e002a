// A quota probe's result and its lines as JSON, for the pages.
#pragma once

#include <string>

#include "core/json/json_writer.hpp"
#include "core/quota/quota_check.hpp"

namespace qn {

// {"label":…,"unit":…,"left":…,"limit":…|null,"resets_at":…|null,"gates_free":…}; numbers that are not
// finite are written null.
void write_quota_item(JsonWriter& writer, const QuotaItem& item);
// {"checked_at":…,"items":[…],"error":…|null}
void write_quota_check(JsonWriter& writer, const QuotaCheck& check);

// The compact forms, appended to `out`.
void write_quota_item(std::string& out, const QuotaItem& item);
void write_quota_check(std::string& out, const QuotaCheck& check);

void write_value(JsonWriter& writer, const QuotaItem& item);
void write_value(JsonWriter& writer, const QuotaCheck& check);

}  // namespace qn
