#include "assets/asset_protocol.h"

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

// Length of the valid UTF-8 sequence at the start of `s`, or 0 if invalid.
std::size_t valid_utf8_prefix(std::string_view s) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char b0 = byte(0);
    if (b0 < 0x80) return 1;
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (s.size() < len) return 0;
    if (byte(1) < lo || byte(1) > hi) return 0;
    for (std::size_t i = 2; i < len; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return len;
}

// Length of the longest prefix that could start a valid sequence (the
// "maximal subpart" that one U+FFFD replaces), at least 1.
std::size_t invalid_run(std::string_view s) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char b0 = byte(0);
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) len = 2;
    else if (b0 >= 0xE0 && b0 <= 0xEF) { len = 3; if (b0 == 0xE0) lo = 0xA0; if (b0 == 0xED) hi = 0x9F; }
    else if (b0 >= 0xF0 && b0 <= 0xF4) { len = 4; if (b0 == 0xF0) lo = 0x90; if (b0 == 0xF4) hi = 0x8F; }
    else return 1;
    std::size_t i = 1;
    for (; i < len && i < s.size(); ++i) {
        unsigned char b = byte(i);
        unsigned char l = i == 1 ? lo : 0x80, h = i == 1 ? hi : 0xBF;
        if (b < l || b > h) break;
    }
    return i;
}

}  // namespace

std::string AssetResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (key == name) return value;
    return {};
}

std::string to_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        if (std::size_t n = valid_utf8_prefix(bytes)) {
            out.append(bytes.substr(0, n));
            bytes.remove_prefix(n);
        } else {
            out.append("\xEF\xBF\xBD");
            bytes.remove_prefix(invalid_run(bytes));
        }
    }
    return out;
}

std::string percent_decode_lossy(std::string_view text) {
    std::string raw;
    raw.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                raw.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        raw.push_back(text[i]);
    }
    return to_utf8_lossy(raw);
}

std::string asset_key_from_path(std::string_view path) {
    std::string key;
    std::size_t start = 0;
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
    std::string_view path = address.starts_with(kAssetOrigin) ? address.substr(kAssetOrigin.size())
                                                              : std::string_view{};
    if (ends_with(path, "/")) path.remove_suffix(1);
    std::string decoded = percent_decode_lossy(path);
    if (decoded.empty()) decoded = "index.html";
    else if (decoded.front() == '/') decoded.erase(0, 1);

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
    const bool is_script = ends_with(served_key, ".js");
    response.headers = {
        {"Content-Type", is_script ? "text/javascript" : "text/html"},
        {"Access-Control-Allow-Origin", std::string(kAssetOrigin)},
    };
    return response;
}

}  // namespace qm::assets
