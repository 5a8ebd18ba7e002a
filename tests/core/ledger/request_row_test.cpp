// Tests of the request rows' JSON: compact fields in order with nulls, broken UTF-8 replaced, not thrown.
#include "core/ledger/request_row.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace qn {
namespace {

// Each test passes rows to request_rows_json and compares the whole returned string, so a
// different key order, added whitespace or a changed escape fails it.
TEST(RequestRowJson, CompactFieldsInOrderWithNulls) {
    const std::vector<RequestRow> rows = {
        {"acc-1", 1'750'000'000'123, "模型/v2", 200, 12, 34},
        {"b\"q", -5, std::nullopt, std::nullopt, 0, 1'099'511'627'776},
    };
    EXPECT_EQ(
        request_rows_json(rows),
        R"([{"account_id":"acc-1","ts":1750000000123,"model":"模型/v2","status":200,"prompt_tokens":12,)"
        R"("completion_tokens":34},{"account_id":"b\"q","ts":-5,"model":null,"status":null,)"
        R"("prompt_tokens":0,"completion_tokens":1099511627776}])");
    EXPECT_EQ(request_rows_json({}), "[]");
}

TEST(RequestRowJson, InvalidUtf8IsReplacedNotThrown) {
    // The model is the letter m and the byte 0xFF, which can't occur in UTF-8; the expected text
    // has EF BF BD, the encoding of U+FFFD, in its place.
    const RequestRow row{"a", 0, std::string("m\xff"), 200, 0, 0};
    EXPECT_EQ(
        request_rows_json({&row, 1}),
        "[{\"account_id\":\"a\",\"ts\":0,\"model\":\"m\xEF\xBF\xBD\",\"status\":200,\"prompt_tokens\":0,"
        "\"completion_tokens\":0}]");
}

}  // namespace
}  // namespace qn
