#pragma once

#include "bridge/command_call.h"
#include "library/folder_picker.h"

namespace qm::library {

// The host's one command handler: runs choose_models_folder, scan_models and
// read_model_text (names matched byte for byte) to their end, answers the
// call once and gives true; any other name is left unanswered and gives false.
bool dispatch_command(bridge::CommandCall& call, FolderPicker& picker);

// The same for a call handed over by value: the handler keeps it until it returns.
bool dispatch_command(bridge::CommandCall&& call, FolderPicker& picker);

// dispatch_command as the bridge's handler, with `picker` for the folder
// dialog; `picker` must outlive the handler.
bridge::CommandHandler make_command_handler(FolderPicker& picker);

}  // namespace qm::library
