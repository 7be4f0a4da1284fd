/*
 * Finds embedded entries by exact key and decodes each hit's Brotli stream into a new vector on
 * every call. brotli_decompress hands the decoder the whole input at once. It drains the output
 * through a 64 KiB stack buffer until the decoder reports success or failure.
 */
#include "assets/embedded_asset_store.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace qm::assets {

EmbeddedAssetStore::EmbeddedAssetStore(std::span<const EmbeddedAsset> table, CspHashes csp)
    : table_(table), csp_(std::move(csp)) {}

std::optional<std::vector<std::uint8_t>> EmbeddedAssetStore::get(std::string_view key) const {
    // Linear scan; with duplicate keys the first entry wins.
    auto it = std::find_if(table_.begin(), table_.end(),
                           [&](const EmbeddedAsset& asset) { return asset.key == key; });
    if (it == table_.end()) return std::nullopt;
    return brotli_decompress(it->data);
}

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream) {
    // The unique_ptr frees the decoder on every return path.
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder) return std::nullopt;

    std::vector<std::uint8_t> out;
    // The compressed size is only a lower guess for the output.
    out.reserve(stream.size());
    const std::uint8_t* next_in = stream.data();
    std::size_t avail_in = stream.size();
    std::uint8_t chunk[64 * 1024];
    for (;;) {
        std::uint8_t* next_out = chunk;
        std::size_t avail_out = sizeof chunk;
        BrotliDecoderResult result = BrotliDecoderDecompressStream(
            decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
        // Output is kept before the result is checked, so the bytes of the final step are not
        // lost.
        out.insert(out.end(), chunk, next_out);
        switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                // Trailing bytes after the stream's end make it invalid.
                if (avail_in != 0) return std::nullopt;
                return out;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                // The buffer filled up; the next pass reuses it, carrying on from the current
                // input position.
                continue;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // truncated stream
            case BROTLI_DECODER_RESULT_ERROR:
                return std::nullopt;
        }
    }
}

}  // namespace qm::assets
