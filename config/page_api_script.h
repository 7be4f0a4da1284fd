#pragma once

#include <string>
#include <string_view>

namespace qm::config {

// The shell's global page API, injected into every page before the page's own
// scripts: it defines `window.quillmoorHost.invoke(command, args)`. The text
// holds the placeholder below where the run's invoke key goes.
std::string_view page_api_script();

inline constexpr std::string_view kInvokeKeyPlaceholder = "__QUILLMOOR_INVOKE_KEY__";

// The script with this run's key filled in.
std::string page_api_script_with_key(std::string_view script, std::string_view invoke_key);

// Name of the script message handler the page API posts to.
inline constexpr std::string_view kInvokeHandlerName = "quillmoorInvoke";

// `quillmoorHost.afterPaint()` posts to this handler and resolves once the
// window has painted the page's frames handed over by then.
inline constexpr std::string_view kPaintHandlerName = "quillmoorPainted";

// The page API also lets the page follow a download by its address,
// `quillmoorHost.followDownload(url, listener)`. The shell reports each state
// by calling the global function below with this run's key, the download's
// address, the state and, for "failed", the cause.
inline constexpr std::string_view kDownloadStateHook = "__quillmoorDownloadState";
inline constexpr std::string_view kDownloadStarted = "started";
inline constexpr std::string_view kDownloadFinished = "finished";
inline constexpr std::string_view kDownloadFailed = "failed";

// The body of the function the shell runs in the page to report a state; it
// takes the arguments `key`, `url`, `state` and `cause` (all texts).
std::string_view download_state_call();

}  // namespace qm::config
