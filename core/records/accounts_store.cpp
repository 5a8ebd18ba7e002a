// The list goes out pretty through a temporary file; an unreadable file moves to the first free .broken name.
#include "core/records/accounts_store.hpp"

#include "core/fs/atomic_file.hpp"
#include "core/json/json_writer.hpp"
#include "core/records/account_json.hpp"

namespace qn {

// Only the last extension is swapped, so the temporary file stays in the same folder, where a
// rename can replace the target in one step. Two files there that differ only in extension would
// share this name.
std::filesystem::path accounts_temp_path(const std::filesystem::path& accounts_path) {
    std::filesystem::path temp = accounts_path;
    temp.replace_extension("json.tmp");
    return temp;
}

std::filesystem::path accounts_broken_path(const std::filesystem::path& accounts_path) {
    std::filesystem::path first = accounts_path;
    first += ".broken";
    std::filesystem::path broken = first;
    std::error_code ignored;
    // symlink_status does not follow links, so a dangling link still counts as taken. With
    // ".broken" and ".broken.2" present, n reaches 3 and ".broken.3" is returned. Each try
    // restarts from `first`, which keeps the numbers from piling up.
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(broken, ignored)) && n < 10'000;
         ++n) {
        broken = first;
        broken += "." + std::to_string(n);
    }
    return broken;
}

std::string accounts_file_text(std::span<const Account> accounts) {
    std::string text;
    JsonWriter writer(text, JsonWriter::Layout::pretty);
    writer.begin_array();
    for (const Account& account : accounts) {
        write_value(writer, account);
    }
    writer.end_array();
    return text;
}

std::expected<std::vector<Account>, std::string> read_accounts_file(const std::filesystem::path& path) {
    auto content = read_whole_file(path);
    if (!content) {
        // Only a missing file may pass as an empty list. If a denied read did too, the program
        // would start with no accounts and the next save would overwrite the real ones.
        if (is_not_found(content.error())) {
            return std::vector<Account>{};
        }
        return std::unexpected(content.error().message());
    }
    auto accounts = read_account_list(*content);
    if (!accounts) {
        return std::unexpected(accounts.error().text());
    }
    return std::move(*accounts);
}

std::expected<void, FileError> write_accounts_file(const std::filesystem::path& path,
                                                   std::span<const Account> accounts) {
    // The full text is built in memory before replace_file is called, so the file is never written
    // account by account.
    if (auto r = replace_file(path, accounts_temp_path(path), accounts_file_text(accounts)); !r) {
        return std::unexpected(FileError{r.error()});
    }
    return {};
}

// On a first start the missing file reads as an empty list and takes the early return, so no
// problem is reported and nothing is moved.
AccountsAtStartup load_accounts_at_startup(const std::filesystem::path& path) {
    auto accounts = read_accounts_file(path);
    if (accounts) {
        return {std::move(*accounts), std::nullopt, std::nullopt};
    }
    AccountsAtStartup result{{}, std::move(accounts.error()), std::nullopt};
    const auto aside = accounts_broken_path(path);
    // A failed move does not stop start-up: the account list is still empty, and `problem` then
    // carries both the read error and the move error.
    if (auto moved = move_file_aside(path, aside); moved) {
        result.kept_as = aside;
    } else {
        *result.problem += "; keeping it aside failed: " + moved.error().message();
    }
    return result;
}

}  // namespace qn
