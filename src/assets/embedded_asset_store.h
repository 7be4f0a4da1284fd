#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::assets {

// One entry of the embedded asset table: a key such as "/index.html" and the
// file's content as a single Brotli stream.
struct EmbeddedAsset {
    std::string_view key;
    std::span<const std::uint8_t> data;
};

// Content-security data carried with the table; no policy is configured, so the
// shell never uses it, but the build records the bundle's script hash here.
struct CspHashes {
    std::vector<std::string_view> script_hashes;
};

// The read-only table of compressed front-end files. Entries are looked up by
// exact key and decompressed afresh on every request; nothing is cached.
class EmbeddedAssetStore {
public:
    EmbeddedAssetStore(std::span<const EmbeddedAsset> table, CspHashes csp);

    // The decompressed bytes of the entry whose key equals `key`, or nothing
    // when there is no such entry or its stream does not decode.
    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

    std::span<const EmbeddedAsset> entries() const { return table_; }
    const CspHashes& csp_hashes() const { return csp_; }

private:
    std::span<const EmbeddedAsset> table_;
    CspHashes csp_;
};

// The store built into this executable (the generated table).
EmbeddedAssetStore make_embedded_asset_store();

// Decodes one whole Brotli stream; nothing on any decoder error.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream);

}  // namespace qm::assets
