#pragma once

#include "bridge/command_call.h"

namespace qm::library {

// The host's one command handler: runs choose_models_folder, scan_models and
// read_model_text to their end and answers the call; any other name is not
// recognised and left unanswered.
bool dispatch_command(bridge::CommandCall& call);

}  // namespace qm::library
