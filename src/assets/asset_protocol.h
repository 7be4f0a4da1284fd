#pragma once

#include "assets/embedded_asset_store.h"
#include "text/utf8.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::assets {

// The fixed origin under which the shell serves the embedded page.
inline constexpr std::string_view kAssetScheme = "quillmoor";
inline constexpr std::string_view kAssetOrigin = "quillmoor://localhost";

struct AssetResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;

    std::string header(std::string_view name) const;
};

// Answers one request of the web view to the asset origin. Every request gets
// a file: paths without an entry are answered with the page itself.
AssetResponse serve_asset_request(const EmbeddedAssetStore& store, std::string_view url);

// Percent-decodes `text`; byte sequences that are not valid UTF-8 afterwards
// become U+FFFD.
std::string percent_decode_lossy(std::string_view text);

// "/" followed by the path's segments; "/" and "\" both separate segments,
// empty and "." segments disappear.
std::string asset_key_from_path(std::string_view path);

}  // namespace qm::assets
