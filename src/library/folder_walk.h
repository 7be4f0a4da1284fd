#pragma once

#include "library/helper_threads.h"
#include "library/model_entry.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::library {

// Whether a file of this name is a QM3D model: the text after its last dot,
// where that dot is not the first character, is "qm3d" in any ASCII case.
bool has_model_extension(std::string_view name);

// What the walk's error text begins with, before the system's text.
inline constexpr std::string_view kFolderFailure = "Could not read folder: ";

struct WalkLimits {
    // Folder descriptors kept open for folders whose sub-folders are still to
    // be entered; beyond this the shallowest are closed and reopened when
    // needed (as ".." of the folder below, else by name), so that no tree
    // shape runs out of descriptors. Folders handed from one worker to
    // another travel open, one for each waiting worker at most.
    std::size_t max_open_folders = 64;
    // Workers that walk sub-folders side by side (at most max_open_folders,
    // which they share); 0 for as many as the hardware runs, up to eight.
    // A worker hands over a folder only while it has another still to enter.
    std::size_t threads = 0;
};

// Appends an entry for every model file under `root`, depth first in listing
// order: each folder's items as the system lists them, a sub-folder's entries
// where the sub-folder was met, whichever worker walked it. Links are never followed (the root itself
// may be one) and no file is opened. Gives "Could not read folder: ..." when
// the root cannot be listed; sub-folders that cannot be listed, and listing
// errors part-way, end that folder's contribution without an error. Entries
// appended before an error stay in `list`.
//
// Workers beyond the calling thread are started through `start_thread`. When
// it fails with std::system_error or std::bad_alloc (the system cannot start
// another thread), the walk goes on with the workers already started, the
// calling thread at least, and gives the same list; any other exception it
// throws is thrown once those workers have ended, as is the first exception
// a worker meets.
std::optional<std::string> collect_model_files(std::string_view root, std::vector<ModelEntry>& list,
                                               WalkLimits limits = {},
                                               const ThreadStarter& start_thread = start_std_thread);

}  // namespace qm::library
