#pragma once

#include "library/folder_picker.h"

namespace qm::shell {

// The GTK native folder chooser, run modally without an owner window.
class GtkFolderPicker final : public library::FolderPicker {
public:
    std::optional<std::string> pick_folder(std::string_view title) override;
};

}  // namespace qm::shell
