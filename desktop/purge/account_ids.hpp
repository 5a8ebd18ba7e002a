#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qn {

// The `id` of every account in an accounts file, in file order. A file that is missing, unreadable, not a
// JSON array, or has an element without a text `id`, gives an empty list: the purge then removes only what
// needs no list.
std::vector<std::string> read_account_ids(const std::filesystem::path& accounts_file);

}  // namespace qn
