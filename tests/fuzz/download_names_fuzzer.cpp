// Download names: whatever the page suggests, the name that lands is one file
// name in the folder, short enough for the file system, with its extension.
#include "downloads/download_names.h"
#include "fuzz_check.h"
#include "text/utf8.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <string>

namespace {

using qm::text::is_valid_utf8;

bool is_one_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

// The extension that must survive: after the last dot that is not the first
// character, at most 16 bytes with its dot.
std::string kept_extension(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name.size() - dot > 16) return {};
    return name.substr(dot);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::size_t max_bytes = input.ConsumeIntegralInRange<std::size_t>(0, 300);
    const unsigned n = input.ConsumeBool() ? input.ConsumeIntegral<unsigned>() : input.ConsumeIntegralInRange(0u, 3u);
    const std::string suggested = input.ConsumeRemainingBytesAsString();

    const std::string safe = qm::downloads::safe_download_name(suggested);
    FUZZ_CHECK(is_one_name(safe) && safe.find('\\') == std::string::npos, "safe name of [%s]", suggested.c_str());
    if (is_one_name(suggested) && suggested.find('\\') == std::string::npos) FUZZ_CHECK(safe == suggested);

    const std::size_t limit = std::max<std::size_t>(max_bytes, 40);
    const std::string name = qm::downloads::numbered_download_name(safe, n, limit);
    FUZZ_CHECK(is_one_name(name), "[%s] %u", safe.c_str(), n);
    FUZZ_CHECK(name.size() <= limit, "%zu bytes over %zu", name.size(), limit);
    FUZZ_CHECK(!is_valid_utf8(safe) || is_valid_utf8(name), "[%s] split a character", name.c_str());

    const std::string extension = kept_extension(safe);
    const std::string number = n == 0 ? "" : " (" + std::to_string(n) + ")";
    FUZZ_CHECK(name.ends_with(number + extension), "[%s] lost [%s%s]", name.c_str(), number.c_str(), extension.c_str());
    const std::string stem = safe.substr(0, safe.size() - extension.size());
    const std::string kept_stem = name.substr(0, name.size() - number.size() - extension.size());
    FUZZ_CHECK(stem.starts_with(kept_stem) && !kept_stem.empty(), "[%s] from [%s]", kept_stem.c_str(), stem.c_str());
    if (safe.size() + number.size() <= limit) FUZZ_CHECK(kept_stem == stem, "[%s] cut though it fits", name.c_str());

    // Numbered candidates never repeat each other.
    if (n >= 1 && n < 0xFFFFFFFFu) FUZZ_CHECK(name != qm::downloads::numbered_download_name(safe, n + 1, limit));
    return 0;
}
