// The asset protocol's answer: every address gets a file of the table as
// status 200 with the two headers, and the path helpers keep their forms.
#include "assets/asset_protocol.h"
#include "fuzz_check.h"
#include "text/utf8.h"

#include <brotli/encode.h>

#include <array>
#include <string>
#include <vector>

namespace {

using qm::assets::EmbeddedAsset;

// Brotli-compresses the text at default quality and window. The buffer gets the encoder's maximum
// size plus 16 bytes. size goes in as that capacity and comes back as the bytes written, so the
// resize trims the vector to the stream.
std::vector<std::uint8_t> compress(std::string_view text) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    std::size_t size = out.size();
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                          reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
    out.resize(size);
    return out;
}

// Holds the six test files and the store built from them, made once per process. The first loop
// fills streams in full before the second loop makes any entry from it.
struct Table {
    // key, content; a content of "" stands for a stream that does not decode.
    std::array<std::pair<std::string_view, std::string_view>, 6> files{{
        {"/index.html", "<!doctype html>page"},
        {"/assets/index-X.js", "console.log(1)"},
        {"/a/b.html", "b page"},
        {"/dir/index.html", "dir page"},
        {"/%41", "percent key"},
        {"/broken.html", ""},
    }};
    std::vector<std::vector<std::uint8_t>> streams;
    std::vector<EmbeddedAsset> entries;
    // Starts as an empty store and is replaced at the end of the constructor, once entries is
    // complete.
    qm::assets::EmbeddedAssetStore store{{}, {}};

    Table() {
        for (const auto& [key, content] : files)
            streams.push_back(content.empty() ? std::vector<std::uint8_t>{0x1b, 0xff, 0x00} : compress(content));
        for (std::size_t i = 0; i < files.size(); ++i) entries.push_back({files[i].first, streams[i]});
        store = qm::assets::EmbeddedAssetStore(entries, {});
    }
};

std::string body_of(const qm::assets::AssetResponse& response) {
    return std::string(response.body.begin(), response.body.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Table table;
    const std::string input(reinterpret_cast<const char*>(data), size);
    using namespace qm::assets;

    // The path helpers.
    FUZZ_CHECK(qm::text::is_valid_utf8(percent_decode_lossy(input)));
    const std::string key = asset_key_from_path(input);
    FUZZ_CHECK(key.starts_with("/") && key.find("//") == std::string::npos && key.find('\\') == std::string::npos,
               "key [%s]", key.c_str());
    // Appending "/" lets a trailing "/." show up as "/./", so "/a/." becomes "/a/./". Only the
    // root key "/" may end with a slash.
    FUZZ_CHECK((key + "/").find("/./") == std::string::npos && (key == "/" || !key.ends_with("/")), "key [%s]", key.c_str());
    FUZZ_CHECK(asset_key_from_path(key) == key);

    // The answer, for the input as an address of the origin and as it stands.
    for (const std::string& url : {std::string(kAssetOrigin) + input, input}) {
        const AssetResponse response = serve_asset_request(table.store, url);
        FUZZ_CHECK(response.status == 200 && response.headers.size() == 2);
        FUZZ_CHECK(response.header("Access-Control-Allow-Origin") == kAssetOrigin);
        const std::string body = body_of(response);
        bool from_table = false;
        // Only non-empty contents count, so every answer must be one of the five decodable files,
        // whatever the address asks for.
        for (const auto& [file_key, content] : table.files) from_table |= !content.empty() && body == content;
        FUZZ_CHECK(from_table, "[%s] answered with [%s]", url.c_str(), body.c_str());
        FUZZ_CHECK(response.header("Content-Type") == (body == "console.log(1)" ? "text/javascript" : "text/html"));
        // An address that does not begin with the origin always gets the index page.
        if (!url.starts_with(kAssetOrigin)) FUZZ_CHECK(body == "<!doctype html>page");

        // Query and fragment play no part.
        const std::string address = url.substr(0, url.find_first_of("?#"));
        // When the url holds a ? or #, the part before the first of them must give the same body.
        if (address.size() < url.size()) FUZZ_CHECK(body_of(serve_asset_request(table.store, address)) == body);
    }
    return 0;
}
