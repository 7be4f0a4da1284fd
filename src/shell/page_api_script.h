#pragma once

#include <string>
#include <string_view>

namespace qm::shell {

// The shell's global page API, injected into every page before the page's own
// scripts: it defines `window.quillmoorHost.invoke(command, args)`. The text
// holds the placeholder below where the run's invoke key goes.
std::string_view page_api_script();

inline constexpr std::string_view kInvokeKeyPlaceholder = "__QUILLMOOR_INVOKE_KEY__";

// The script with this run's key filled in.
std::string page_api_script_with_key(std::string_view script, std::string_view invoke_key);

// Name of the script message handler the page API posts to.
inline constexpr std::string_view kInvokeHandlerName = "quillmoorInvoke";

}  // namespace qm::shell
