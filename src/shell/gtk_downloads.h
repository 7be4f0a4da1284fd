#pragma once

#include <webkit2/webkit2.h>

namespace qm::shell {

// Sends every download of `context` to the user's download folder without a
// prompt, under a fresh name when one of that name exists.
void save_downloads_to_download_folder(WebKitWebContext* context);

}  // namespace qm::shell
