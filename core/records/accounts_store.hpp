// The accounts file: reading it, replacing it safely, and setting a damaged one aside at start-up.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/fs/file_error.hpp"
#include "core/records/account.hpp"

namespace qn {

// `accounts.json` beside its temporary file `accounts.json.tmp` (the extension "json" replaced by
// "json.tmp").
[[nodiscard]] std::filesystem::path accounts_temp_path(const std::filesystem::path& accounts_path);
// Where an unreadable accounts file is kept: `accounts.json.broken`, or when that is taken by an earlier
// one, the first free of `accounts.json.broken.2`, `.3`, ... (so no damaged file replaces another).
[[nodiscard]] std::filesystem::path accounts_broken_path(const std::filesystem::path& accounts_path);

// The text of the accounts file: "[]" for none, else the accounts in the pretty layout, no final line break.
[[nodiscard]] std::string accounts_file_text(std::span<const Account> accounts);

// Reads the whole list. A missing file is an empty list; a file that cannot be read gives the I/O error's
// text, one that does not parse the reader's text with its line and column. Nothing is returned in part.
[[nodiscard]] std::expected<std::vector<Account>, std::string> read_accounts_file(
    const std::filesystem::path& path);

// Replaces the file with the whole list, through the temporary file, flushed to disk before the rename. A
// failed write or rename leaves the old file untouched (and the temporary file behind) and gives the system's
// error. The folder must exist. Saves of one path must not run at once.
[[nodiscard]] std::expected<void, FileError> write_accounts_file(const std::filesystem::path& path,
                                                                 std::span<const Account> accounts);

// What start-up gets: the accounts, and when the file existed but could not be read or parsed, why; such a
// file has been moved to `accounts.json.broken` (or the next free name after it) so that the next save cannot
// destroy it.
struct AccountsAtStartup {
    std::vector<Account> accounts;
    std::optional<std::string> problem;
    // Where the unreadable file was moved; nothing with a problem means it is still in place.
    std::optional<std::filesystem::path> kept_as;
};

// Reads the accounts file at start-up: an unreadable one is kept aside and the program starts with no
// accounts.
[[nodiscard]] AccountsAtStartup load_accounts_at_startup(const std::filesystem::path& path);

}  // namespace qn
