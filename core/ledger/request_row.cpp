// The usage page's list of latest requests as JSON, with invalid UTF-8 in stored texts replaced.
#include "core/ledger/request_row.hpp"

#include <nlohmann/json.hpp>

namespace qn {

namespace {

nlohmann::ordered_json to_json(const RequestRow& row) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["account_id"] = row.account_id;
    object["ts"] = row.ts;
    object["model"] = row.model ? nlohmann::ordered_json(*row.model) : nlohmann::ordered_json(nullptr);
    object["status"] = row.status ? nlohmann::ordered_json(*row.status) : nlohmann::ordered_json(nullptr);
    object["prompt_tokens"] = row.prompt_tokens;
    object["completion_tokens"] = row.completion_tokens;
    return object;
}

std::string dump(const nlohmann::ordered_json& value) {
    // A stored text that is not valid UTF-8 (a client may send any bytes as a model name) is written with
    // replacement characters instead of failing the whole list.
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

std::string request_rows_json(std::span<const RequestRow> rows) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const RequestRow& row : rows) {
        array.push_back(to_json(row));
    }
    return dump(array);
}

}  // namespace qn
