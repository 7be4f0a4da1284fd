#pragma once

#include "bridge/command_call.h"
#include "library/folder_picker.h"
#include "library/helper_threads.h"

namespace qm::library {

// The host's one command handler: runs choose_models_folder, scan_models and
// read_model_text (names matched byte for byte) to their end, answers the
// call once and gives true; any other name is left unanswered and gives false.
// No exception leaves a command: what one throws becomes its answer, the cause
// after the command's error text ("Could not read folder: " for scan_models,
// "Could not read model: " for read_model_text); choose_models_folder, which
// answers no error, resolves with null. A cause that its answer cannot carry,
// or that comes after the call was answered, is written to standard error.
// The folder walk and the sort of scan_models start their threads through `start_thread`.
bool dispatch_command(bridge::CommandCall& call, FolderPicker& picker,
                      const ThreadStarter& start_thread = start_std_thread);

// The same for a call handed over by value: the handler keeps it until it returns.
bool dispatch_command(bridge::CommandCall&& call, FolderPicker& picker,
                      const ThreadStarter& start_thread = start_std_thread);

// dispatch_command as the bridge's handler, with `picker` for the folder
// dialog; `picker` must outlive the handler.
bridge::CommandHandler make_command_handler(FolderPicker& picker, ThreadStarter start_thread = start_std_thread);

}  // namespace qm::library
