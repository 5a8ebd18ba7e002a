// Finding the model directory entry a requested name stands for, by a table of the names entries answer to.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/records/model_directory.hpp"

namespace qn {

using ModelDirectory = std::vector<ModelEntry>;

// A model directory with the names a requested model can match, so that a plain name is looked up instead
// of compared with every entry. This is the one place that says which names an entry answers to: its id,
// its display name, the last segment of its id or the upstream model of one of its offers, blanks around
// the requested name and ASCII case ignored; of several entries, the first in directory order wins.
class DirectoryIndex {
public:
    explicit DirectoryIndex(std::shared_ptr<const ModelDirectory> directory);

    // The first entry that the requested name matches, or null.
    [[nodiscard]] const ModelEntry* first_match(std::string_view requested) const;

    [[nodiscard]] const std::shared_ptr<const ModelDirectory>& entries() const { return directory_; }

private:
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const noexcept {
            return std::hash<std::string_view>{}(name);
        }
    };

    std::shared_ptr<const ModelDirectory> directory_;
    std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> first_entry_;
};

}  // namespace qn
