#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qn {

// The `id` of every account in an accounts file, in file order. A file that is missing, cannot be read or
// does not hold a valid account list gives an empty list: the purge then removes only what needs no list.
std::vector<std::string> read_account_ids(const std::filesystem::path& accounts_file);

}  // namespace qn
