// UTF-8 over any bytes: the check, the decoder and the lossy conversion agree
// with each other, a decoded character is in range and in its shortest form,
// and a cut never splits a character of well-formed text.
#include "fuzz_check.h"
#include "text/utf8.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <string>

namespace {

using namespace qm::text;

std::size_t shortest_length(char32_t code) {
    return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const std::size_t max_bytes = provider.ConsumeIntegralInRange<std::size_t>(0, 64);
    const std::string input = provider.ConsumeRemainingBytesAsString();
    const bool valid = is_valid_utf8(input);

    bool all_well_formed = true;
    for (std::string_view rest = input; !rest.empty();) {
        const Utf8Character c = decode_utf8(rest);
        FUZZ_CHECK(c.length >= 1 && c.length <= 4 && c.length <= rest.size());
        if (c.well_formed) {
            FUZZ_CHECK(c.code <= 0x10FFFF && (c.code < 0xD800 || c.code > 0xDFFF), "U+%X", unsigned(c.code));
            FUZZ_CHECK(c.length == shortest_length(c.code), "U+%X in %zu bytes", unsigned(c.code), c.length);
        } else {
            FUZZ_CHECK(c.code == 0xFFFD);
        }
        all_well_formed &= c.well_formed;
        rest.remove_prefix(c.length);
    }
    FUZZ_CHECK(all_well_formed == valid, "the decoder and the check disagree");

    const std::string lossy = to_utf8_lossy(input);
    FUZZ_CHECK(is_valid_utf8(lossy));
    FUZZ_CHECK((lossy == input) == valid, "the conversion and the check disagree");
    FUZZ_CHECK(to_utf8_lossy(lossy) == lossy);

    const std::size_t cut = utf8_prefix_length(input, max_bytes);
    FUZZ_CHECK(cut <= input.size() && cut <= max_bytes && (cut == input.size() || cut + 3 >= max_bytes));
    if (valid) FUZZ_CHECK(is_valid_utf8(std::string_view(input).substr(0, cut)), "cut at %zu of %zu", cut, max_bytes);
    return 0;
}
