// The library's answer to scan_models: the JSON text of the entries, written
// as the record's form says, read back unchanged, and the list order.
#include "fuzz_check.h"
#include "library/model_entry.h"
#include "library/model_order.h"
#include "text/utf8.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <nlohmann/json.hpp>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using qm::library::ModelEntry;

// The JSON string of a text, escaped exactly as the record's form asks:
// the quote, the backslash and U+0000..U+001F only.
std::string json_string(const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (byte < 0x20) out += std::string("\\u00") + hex[byte >> 4] + hex[byte & 15];
                else out += c;
        }
    }
    return out + "\"";
}

std::string expected_json(const std::vector<ModelEntry>& entries) {
    std::string out = "[";
    for (const ModelEntry& e : entries) {
        if (out.size() > 1) out += ",";
        out += "{\"name\":" + json_string(e.name) + ",\"path\":" + json_string(e.path) +
               ",\"relative_path\":" + json_string(e.relative_path) + ",\"size\":" + std::to_string(e.size) +
               ",\"modified\":" + std::to_string(e.modified) + "}";
    }
    return out + "]";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    std::vector<ModelEntry> entries(input.ConsumeIntegralInRange(0, 12));
    for (ModelEntry& e : entries) {
        // The walk hands over valid UTF-8; names often repeat, so that the paths decide.
        e.name = qm::text::to_utf8_lossy(input.ConsumeRandomLengthString(24));
        e.path = qm::text::to_utf8_lossy(input.ConsumeRandomLengthString(40));
        e.relative_path = qm::text::to_utf8_lossy(input.ConsumeRandomLengthString(24));
        e.size = input.ConsumeIntegral<std::uint64_t>();
        e.modified = input.ConsumeIntegral<std::uint64_t>();
    }

    const std::string text = qm::library::model_entries_json(entries);
    FUZZ_CHECK(text == expected_json(entries), "wrote %s", text.c_str());
    const auto back = nlohmann::json::parse(text);
    FUZZ_CHECK(back.size() == entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        FUZZ_CHECK(back[i]["name"] == entries[i].name && back[i]["path"] == entries[i].path &&
                   back[i]["relative_path"] == entries[i].relative_path);
        FUZZ_CHECK(back[i]["size"].get<std::uint64_t>() == entries[i].size &&
                   back[i]["modified"].get<std::uint64_t>() == entries[i].modified);
    }

    // The lower-casing of names, ASCII short cut included, is ICU's full mapping.
    for (const ModelEntry& e : entries) {
        std::string lower;
        icu::UnicodeString::fromUTF8(e.name).toLower(icu::Locale::getRoot()).toUTF8String(lower);
        FUZZ_CHECK(qm::library::lower_case_full(e.name) == lower, "[%s]", e.name.c_str());
    }

    // The order: a stable sort by compare_model_entries, which is a strict weak order.
    for (const ModelEntry& a : entries) {
        FUZZ_CHECK(!qm::library::compare_model_entries(a, a));
        for (const ModelEntry& b : entries)
            FUZZ_CHECK(!(qm::library::compare_model_entries(a, b) && qm::library::compare_model_entries(b, a)));
    }
    std::vector<ModelEntry> expected = entries;
    std::stable_sort(expected.begin(), expected.end(), qm::library::compare_model_entries);
    std::vector<ModelEntry> sorted = entries;
    qm::library::sort_model_entries(sorted);
    FUZZ_CHECK(sorted == expected, "sort_model_entries differs from a stable sort by compare_model_entries");
    return 0;
}
