#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace qn::testing {

// The text of a built-in document under data/ ("catalog.json", "models.json"); empty when it is missing.
inline std::string builtin_document_text(std::string_view name) {
    const auto path = std::filesystem::path(__FILE__).parent_path() / "../../../data" / name;
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace qn::testing
