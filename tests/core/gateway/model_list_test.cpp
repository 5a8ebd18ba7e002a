// Tests of the model list: enabled accounts' models merged and byte-ordered (suffix filter), and the
// /v1/models reply with "auto" first, or its refusal without the local key.
#include "core/gateway/model_list.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qn {
namespace {

// Leaves the provider unset, as the list is built from each account's own models, switch and
// suffix. Without a suffix nothing is filtered.
Account listed_account(std::string id, std::vector<std::string> models, bool enabled = true,
                       std::optional<std::string> suffix = std::nullopt) {
    Account a;
    a.id = std::move(id);
    a.models = std::move(models);
    a.enabled = enabled;
    a.model_suffix = std::move(suffix);
    return a;
}

TEST(ModelList, MergesEnabledAccountsSortsByBytesAndFiltersSuffix) {
    const std::vector<Account> accounts = {
        listed_account("b", {"gpt-4", "gpt", "Zeta"}),
        listed_account("off", {"hidden"}, false),
        listed_account("a", {"gpt", "x:free", "y", "gpt"}, true, ":free"),
        listed_account("c", {"gpt", "gpt"}),
    };
    // "Zeta" comes first because the byte of Z (0x5A) is below that of g (0x67), and "gpt"
    // precedes the longer "gpt-4". The suffix of a leaves only "x:free", removing both its "gpt"
    // entries and "y". Account c lists "gpt" twice and is named twice: repeats within an account
    // are kept here.
    const std::vector<ModelAccounts> expected = {
        {"Zeta", {"b"}},
        {"gpt", {"b", "c", "c"}},
        {"gpt-4", {"b"}},
        {"x:free", {"a"}},
    };
    EXPECT_EQ(list_models(accounts), expected);
    EXPECT_EQ(model_accounts_json(expected),
              R"([{"id":"Zeta","accounts":["b"]},{"id":"gpt","accounts":["b","c","c"]},)"
              R"({"id":"gpt-4","accounts":["b"]},{"id":"x:free","accounts":["a"]}])");
}

TEST(ModelList, ReplyListsAutoFirstThenRows) {
    const HeaderMap key = {{"Authorization", "Bearer k"}};
    // Both accounts list "m", which must give one row owned by "a,b" and not two rows with the
    // same id.
    const auto reply =
        list_models_response("k", key, {listed_account("a", {"m"}), listed_account("b", {"m", "n"})});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.headers.find("Content-Type"), "application/json");
    EXPECT_EQ(reply.body,
              R"({"data":[{"display_name":"自动选择（最好的可用免费模型）","id":"auto","object":"model",)"
              R"("owned_by":"quenlor-zodidi","type":"model"},)"
              R"({"display_name":"m","id":"m","object":"model","owned_by":"a,b","type":"model"},)"
              R"({"display_name":"n","id":"n","object":"model","owned_by":"b","type":"model"}],)"
              R"("has_more":false,"object":"list"})");

    // The only account is disabled, so the single remaining row is "auto", which does not depend
    // on any account.
    const auto empty = list_models_response("k", key, {listed_account("off", {"m"}, false)});
    EXPECT_EQ(nlohmann::json::parse(empty.body)["data"].size(), 1U);
}

// The account does have a model, so the reply shows that a wrong key gets the error alone and none
// of the list.
TEST(ModelList, ReplyNeedsTheLocalKey) {
    const auto reply =
        list_models_response("k", {{"Authorization", "Bearer wrong"}}, {listed_account("a", {"m"})});
    EXPECT_EQ(reply.status, 401);
    EXPECT_EQ(
        reply.body,
        R"({"error":{"code":"invalid_api_key","message":"本机入口的 API Key 不对，请在Rariruzadidav“接入工具”页复制","type":"quenlor_zodidi"}})");
}

}  // namespace
}  // namespace qn
