/*
 * Checks that the models folder still exists, collects its model files through
 * collect_model_files, then sorts them with sort_model_entries; the walk and the sort start their
 * threads through the same starter, and a walk error ends the scan before any sorting.
 */
#include "library/scan_models.h"

#include "library/model_order.h"

#include <sys/stat.h>

#include <string>

namespace qm::library {

bool is_existing_folder(std::string_view folder) {
    // A NUL byte would cut the path short for stat, so such a name counts as no folder.
    if (folder.find('\0') != std::string_view::npos) return false;
    struct stat st;
    return stat(std::string(folder).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Outcome<std::vector<ModelEntry>> scan_models(std::string_view folder, const ThreadStarter& start_thread) {
    using Result = Outcome<std::vector<ModelEntry>>;
    if (!is_existing_folder(folder)) return Result::failure("That models folder no longer exists.");
    std::vector<ModelEntry> list;
    if (auto error = collect_model_files(folder, list, {}, start_thread)) return Result::failure(std::move(*error));
    sort_model_entries(list, start_thread);
    return Result::success(std::move(list));
}

}  // namespace qm::library
