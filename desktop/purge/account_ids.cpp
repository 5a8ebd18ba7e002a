#include "desktop/purge/account_ids.hpp"

#include <nlohmann/json.hpp>

#include "desktop/platform/file_text.hpp"

namespace qn {

std::vector<std::string> read_account_ids(const std::filesystem::path& accounts_file) {
    auto text = read_file_text(accounts_file);
    if (!text) return {};
    auto document = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!document.is_array()) return {};
    std::vector<std::string> ids;
    for (const auto& account : document) {
        if (!account.is_object()) return {};
        auto id = account.find("id");
        if (id == account.end() || !id->is_string()) return {};
        ids.push_back(id->get<std::string>());
    }
    return ids;
}

}  // namespace qn
