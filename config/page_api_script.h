#pragma once

#include <string>
#include <string_view>

namespace qm::config {

// What the page and the host say to each other. The page's side of it is
// frontend/shell/host-api.ts, whose test reads the names below from this
// header and the script from page_api_script.cpp, and fails when they differ.

// The shell's global page API, injected into every page before the page's own
// scripts: it defines `window.quillmoorHost` with `invoke(command, args)`,
// `followDownload(url, listener)`, `endDownload(url)` and `afterPaint()`. The
// text holds the placeholder below where the run's invoke key goes.
std::string_view page_api_script();

inline constexpr std::string_view kPageApiGlobal = "quillmoorHost";

inline constexpr std::string_view kInvokeKeyPlaceholder = "__QUILLMOOR_INVOKE_KEY__";

// The script with this run's key filled in.
std::string page_api_script_with_key(std::string_view script, std::string_view invoke_key);

// Name of the script message handler `invoke` posts to.
inline constexpr std::string_view kInvokeHandlerName = "quillmoorInvoke";

// `afterPaint()` posts to this handler; the questions asked together share one
// post. The window holds the latest post until the next paint that draws the
// web view and then answers it true; a post that a later one replaced before
// that paint is answered false at once, and the later post answers for it.
inline constexpr std::string_view kPaintHandlerName = "quillmoorPainted";

// `followDownload(url, listener)` follows a download by its address. The shell
// reports each state by calling the global function below with this run's key,
// the download's address, the state and, for "failed", the cause.
inline constexpr std::string_view kDownloadStateHook = "__quillmoorDownloadState";
inline constexpr std::string_view kDownloadStarted = "started";
inline constexpr std::string_view kDownloadFinished = "finished";
inline constexpr std::string_view kDownloadFailed = "failed";

// The body of the function the shell runs in the page to report a state; it
// takes the arguments `key`, `url`, `state` and `cause` (all texts).
std::string_view download_state_call();

// `endDownload(url)` posts {url, key} to this handler when the page gives up
// waiting for a download to start. The shell stops the download if it runs,
// refuses it should it start later, and answers [state, cause] with the
// download's end ("finished" when the file had landed, else "failed") once it
// has one; the follower hears that end.
inline constexpr std::string_view kDownloadEndHandlerName = "quillmoorEndDownload";

}  // namespace qm::config
