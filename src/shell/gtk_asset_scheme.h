#pragma once

#include "assets/embedded_asset_store.h"

#include <webkit2/webkit2.h>

namespace qm::shell {

// Serves the asset scheme of `context` from `store`: each request is answered
// off the main thread (decompression), then finished on it. `store` outlives
// the web context.
void register_asset_scheme(WebKitWebContext* context, const assets::EmbeddedAssetStore& store);

}  // namespace qm::shell
