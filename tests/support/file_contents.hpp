// Reading a whole file into a string, for tests that check what the program wrote or ships.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qn::test {

// The bytes of a file; empty when it cannot be read.
inline std::string file_contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace qn::test
