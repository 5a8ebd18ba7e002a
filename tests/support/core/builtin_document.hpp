// The built-in documents under data/, read from the source tree for tests that need the shipped ones.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "support/file_contents.hpp"

namespace qn::test {

// The text of a built-in document under data/ ("catalog.json", "models.json"); empty when it is missing.
inline std::string builtin_document_text(std::string_view name) {
    return file_contents(std::filesystem::path(QN_SOURCE_DIR) / "data" / name);
}

}  // namespace qn::test
