#include "library/dispatch_command.h"

namespace qm::library {

bool dispatch_command(bridge::CommandCall&) { return false; }

}  // namespace qm::library
