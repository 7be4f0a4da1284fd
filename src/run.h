#pragma once

namespace qm {

// The process's whole life: start-up with the GTK shell and the model
// library's command handler, then the event loop. Never returns.
[[noreturn]] void run();

}  // namespace qm
