#include "library/model_order.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace qm::library {
namespace {

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// std::string's comparison is memcmp: bytes as unsigned values.
int compare_bytes(std::string_view a, std::string_view b) { return a.compare(b); }

}  // namespace

std::string lower_case_full(std::string_view utf8) {
    std::string out;
    if (is_ascii(utf8)) {
        // Within ASCII the full mapping only turns A-Z into a-z.
        out.assign(utf8);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    text.toLower(icu::Locale::getRoot());
    text.toUTF8String(out);
    return out;
}

bool compare_model_entries(const ModelEntry& a, const ModelEntry& b) {
    if (const int c = compare_bytes(lower_case_full(a.name), lower_case_full(b.name)); c != 0) return c < 0;
    return compare_bytes(a.path, b.path) < 0;
}

void sort_model_entries(std::vector<ModelEntry>& list) {
    if (list.size() < 2) return;
    std::vector<std::string> keys;
    keys.reserve(list.size());
    for (const auto& entry : list) keys.push_back(lower_case_full(entry.name));

    std::vector<std::size_t> order(list.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) {
        if (const int c = compare_bytes(keys[i], keys[j]); c != 0) return c < 0;
        return compare_bytes(list[i].path, list[j].path) < 0;
    });

    std::vector<ModelEntry> sorted;
    sorted.reserve(list.size());
    for (std::size_t i : order) sorted.push_back(std::move(list[i]));
    list.swap(sorted);
}

}  // namespace qm::library
