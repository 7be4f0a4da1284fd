#pragma once

#include "library/command_outcome.h"
#include "library/folder_walk.h"
#include "library/model_entry.h"

#include <string_view>
#include <vector>

namespace qm::library {

// Whether `folder` names an existing folder, links followed.
bool is_existing_folder(std::string_view folder);

// The model files under `folder`, walked and sorted; or "That models folder
// no longer exists." / the walk's "Could not read folder: ..." text. The
// threads of the walk and of the sort are started through `start_thread`;
// what the walk or the sort throws is passed on.
Outcome<std::vector<ModelEntry>> scan_models(std::string_view folder,
                                             const ThreadStarter& start_thread = start_std_thread);

}  // namespace qm::library
