/*
 * Orders model entries by their names lower-cased with ICU's root-locale full mapping and compared
 * as bytes, with the path bytes breaking ties. sort_model_entries builds every key once into one
 * packed text and stably sorts a permutation of indices. The sort works in runs split across
 * threads and then merged pairwise; the entries are then moved into their new places.
 * compare_model_entries gives the same order for one pair, but lower-cases both names on every
 * call.
 */
#include "library/model_order.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <thread>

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
    // Non-ASCII text goes through ICU's UTF-16 string; full case mapping may change a name's byte
    // length.
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    text.toLower(icu::Locale::getRoot());
    text.toUTF8String(out);
    return out;
}

bool compare_model_entries(const ModelEntry& a, const ModelEntry& b) {
    // A name tie falls to the raw path, so only identical name and path compare equal.
    if (const int c = compare_bytes(lower_case_full(a.name), lower_case_full(b.name)); c != 0) return c < 0;
    return compare_bytes(a.path, b.path) < 0;
}

namespace {

// The lower-cased names, end to end in one text, so that comparing them stays in few cache lines.
struct SortKeys {
    std::string text;
    std::vector<std::size_t> ends;

    std::string_view operator[](std::size_t i) const {
        // Entry i spans from the previous end to its own; e.g. names "Ab" and "c" give text "abc"
        // and ends {2,3}, so keys[1] is "c".
        const std::size_t start = i == 0 ? 0 : ends[i - 1];
        return std::string_view(text).substr(start, ends[i] - start);
    }
};

SortKeys sort_keys(const std::vector<ModelEntry>& list) {
    SortKeys keys;
    std::size_t bytes = 0;
    for (const auto& entry : list) bytes += entry.name.size();
    // An eighth extra allows for non-ASCII names that lengthen when lower-cased; a longer text
    // still just grows.
    keys.text.reserve(bytes + bytes / 8);
    keys.ends.reserve(list.size());
    for (const auto& entry : list) {
        if (is_ascii(entry.name)) {
            for (char c : entry.name) keys.text.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        } else {
            keys.text += lower_case_full(entry.name);
        }
        keys.ends.push_back(keys.text.size());
    }
    return keys;
}

constexpr std::size_t kEntriesPerSortWorker = 16 * 1024;
constexpr std::size_t kMaxSortWorkers = 8;

// Sorts `order` in runs side by side, then merges neighbouring runs; stable like
// one stable_sort. Which thread sorts or merges which part does not change the
// result, so threads that cannot be started leave their parts to the others.
template <class Less>
void parallel_stable_sort(std::vector<std::size_t>& order, Less less, const ThreadStarter& start_thread,
                          std::size_t threads) {
    // hardware_concurrency may report 0; the clamp keeps it between 1 and 8.
    if (threads == 0) threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMaxSortWorkers);
    // Fewer than 16384 entries make one run sorted on the calling thread; e.g. 50000 entries with
    // three or more threads give bounds {0,16666,33333,50000}.
    const std::size_t runs = std::clamp<std::size_t>(order.size() / kEntriesPerSortWorker, 1, threads);
    std::vector<std::size_t> bounds;
    for (std::size_t r = 0; r <= runs; ++r) bounds.push_back(order.size() * r / runs);
    const auto at = [&](std::size_t i) { return order.begin() + static_cast<std::ptrdiff_t>(i); };
    run_side_by_side(
        runs, [&](std::size_t r) { std::stable_sort(at(bounds[r]), at(bounds[r + 1]), less); }, start_thread);
    // Each pass merges runs 2p and 2p+1; e.g. bounds {0,a,b,n} merge [0,b), become {0,b,n}, then
    // {0,n}.
    while (bounds.size() > 2) {
        const std::size_t pairs = (bounds.size() - 1) / 2;
        run_side_by_side(
            pairs,
            [&](std::size_t p) {
                std::inplace_merge(at(bounds[2 * p]), at(bounds[2 * p + 1]), at(bounds[2 * p + 2]), less);
            },
            start_thread);
        std::vector<std::size_t> merged;
        for (std::size_t i = 0; i < bounds.size(); i += 2) merged.push_back(bounds[i]);
        // An odd last run is carried over unmerged to the next pass.
        if (merged.back() != bounds.back()) merged.push_back(bounds.back());
        bounds.swap(merged);
    }
}

}  // namespace

void sort_model_entries(std::vector<ModelEntry>& list, const ThreadStarter& start_thread, std::size_t threads) {
    if (list.size() < 2) return;
    const SortKeys keys = sort_keys(list);
    std::vector<std::size_t> order(list.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    parallel_stable_sort(order, [&](std::size_t i, std::size_t j) {
        if (const int c = compare_bytes(keys[i], keys[j]); c != 0) return c < 0;
        return compare_bytes(list[i].path, list[j].path) < 0;
    }, start_thread, threads);

    std::vector<ModelEntry> sorted;
    sorted.reserve(list.size());
    // Entries are moved by index; the moved-from husks are destroyed with `sorted` after the swap.
    for (std::size_t i : order) sorted.push_back(std::move(list[i]));
    list.swap(sorted);
}

}  // namespace qm::library
