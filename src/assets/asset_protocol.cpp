/*
 * Answers requests to the asset origin from the embedded store. serve_asset_request drops the
 * query, fragment and origin, then percent-decodes the path. It tries the exact key, the key plus
 * ".html", the directory's index.html and finally the root index.html. It labels the body as
 * JavaScript or HTML by the key that was served.
 */
#include "assets/asset_protocol.h"

#include "text/utf8.h"

#include <array>

namespace qm::assets {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::string AssetResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (key == name) return value;
    return {};
}

std::string percent_decode_lossy(std::string_view text) {
    std::string raw;
    raw.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' that is not followed by two hex digits is kept as it is.
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // Bytes are decoded first and checked as UTF-8 afterwards; "%2F" becomes '/' and
                // so acts as a separator once the key is built.
                raw.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        raw.push_back(text[i]);
    }
    return text::to_utf8_lossy(raw);
}

std::string asset_key_from_path(std::string_view path) {
    std::string key;
    std::size_t start = 0;
    // The loop runs one past the end so that the last segment is flushed. With "a//./b\c" it gives
    // "/a/b/c"; ".." stays as an ordinary segment.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            std::string_view segment = path.substr(start, i - start);
            if (!segment.empty() && segment != ".") {
                key.push_back('/');
                key.append(segment);
            }
            start = i + 1;
        }
    }
    return key.empty() ? "/" : key;
}

AssetResponse serve_asset_request(const EmbeddedAssetStore& store, std::string_view url) {
    std::string_view address = url.substr(0, url.find_first_of("?#"));
    // A URL outside the origin gets an empty path and so the root page.
    std::string_view path = address.starts_with(kAssetOrigin) ? address.substr(kAssetOrigin.size())
                                                              : std::string_view{};
    // Without this, "guide/" would try "/guide/.html" instead of "/guide.html".
    if (ends_with(path, "/")) path.remove_suffix(1);
    std::string decoded = percent_decode_lossy(path);
    if (decoded.empty()) decoded = "index.html";
    else if (decoded.front() == '/') decoded.erase(0, 1);

    // For "guide" the lookups are "/guide", "/guide.html", "/guide/index.html" and "/index.html",
    // in that order.
    const std::array<std::string, 4> candidates = {
        asset_key_from_path(decoded),
        asset_key_from_path(decoded + ".html"),
        asset_key_from_path(decoded + "/index.html"),
        asset_key_from_path("index.html"),
    };
    AssetResponse response;
    std::string served_key;
    for (const std::string& key : candidates) {
        if (auto bytes = store.get(key)) {
            response.body = std::move(*bytes);
            served_key = key;
            break;
        }
    }
    // Only ".js" keys are labelled as script; every other key, and a miss with its empty body and
    // status 200, is labelled text/html.
    const bool is_script = ends_with(served_key, ".js");
    response.headers = {
        {"Content-Type", is_script ? "text/javascript" : "text/html"},
        {"Access-Control-Allow-Origin", std::string(kAssetOrigin)},
    };
    return response;
}

}  // namespace qm::assets
