/*
 * Asks the picker for a folder under a fixed title and converts its bytes to lossy UTF-8.
 */
#include "library/folder_picker.h"

#include "text/utf8.h"

namespace qm::library {

std::optional<std::string> choose_models_folder(FolderPicker& picker) {
    auto folder = picker.pick_folder(kModelsFolderPickerTitle);
    if (!folder) return std::nullopt;
    return text::to_utf8_lossy(*folder);
}

}  // namespace qm::library
