#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace qm::shell {

// Sends every download of `context` to the user's download folder without a
// prompt, under a fresh name when one of that name exists and a shortened one
// when the name is too long for the file system. The bytes go to an
// unfinished name first, which takes the final name once the download is
// whole; a failed download leaves nothing behind. The page that started a
// download is told when it starts and how it ends (finished, or failed with
// its cause) through the page API's download hook, called with `invoke_key`.
void save_downloads_to_download_folder(WebKitWebContext* context, std::string invoke_key);

}  // namespace qm::shell
