// The name table is built once per directory snapshot; the first entry to claim a name keeps it.
#include "core/gateway/directory_index.hpp"

#include "core/text/ascii_case.hpp"
#include "core/text/trim.hpp"

namespace qn {

DirectoryIndex::DirectoryIndex(std::shared_ptr<const ModelDirectory> directory)
    : directory_(std::move(directory)) {
    for (std::size_t index = 0; index < directory_->size(); ++index) {
        const ModelEntry& entry = (*directory_)[index];
        // try_emplace keeps an earlier entry's claim on a name.
        const auto claim = [&](std::string_view name) {
            first_entry_.try_emplace(ascii_lowercase(name), index);
        };
        claim(entry.id);
        claim(entry.name);
        const std::size_t slash = entry.id.rfind('/');
        if (slash != std::string::npos) claim(std::string_view(entry.id).substr(slash + 1));
        for (const Offer& offer : entry.offers) claim(offer.model);
    }
}

const ModelEntry* DirectoryIndex::first_match(std::string_view requested) const {
    const auto found = first_entry_.find(ascii_lowercase(trim_unicode_space(requested)));
    return found == first_entry_.end() ? nullptr : &(*directory_)[found->second];
}

}  // namespace qn
