// The catalog and model-directory documents the program carries, for when the downloaded ones are unusable.
#pragma once

#include <string_view>

namespace qn {

// The catalog document built into the program, used when catalog.json is missing or unusable.
std::string_view builtin_catalog_text();

// The model-directory document built into the program, used when models.json is missing or not JSON.
std::string_view builtin_models_text();

}  // namespace qn
