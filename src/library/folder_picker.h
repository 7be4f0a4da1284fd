#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm::library {

// The system's folder-picker dialog, shown modally over the main window with
// a title and no other setting. Gives the chosen folder's path as the system's
// bytes, or nothing when the user cancelled or no dialog was shown.
class FolderPicker {
public:
    virtual ~FolderPicker() = default;
    virtual std::optional<std::string> pick_folder(std::string_view title) = 0;
};

inline constexpr std::string_view kModelsFolderPickerTitle = "Choose Quillmoor3D Models Folder";

// Lets the user choose the models folder: its path as text, each invalid
// UTF-8 sequence replaced by U+FFFD, or nothing.
std::optional<std::string> choose_models_folder(FolderPicker& picker);

}  // namespace qm::library
