#pragma once

#include "library/command_outcome.h"
#include "library/model_entry.h"

#include <string_view>
#include <vector>

namespace qm::library {

// Whether `folder` names an existing folder, links followed.
bool is_existing_folder(std::string_view folder);

// The model files under `folder`, walked and sorted; or "That models folder
// no longer exists." / the walk's "Could not read folder: ..." text.
Outcome<std::vector<ModelEntry>> scan_models(std::string_view folder);

}  // namespace qm::library
