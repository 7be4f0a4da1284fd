/*
 * Reads an .ico header and its directory, and returns views of the PNG-coded images. The views
 * point into the caller's buffer, so they are valid only as long as that buffer is.
 */
#include "assets/ico_directory.h"

#include <algorithm>
#include <array>

namespace qm::assets {
namespace {

// Little-endian: bytes are folded from the highest address down; the caller keeps at+width within
// bytes.
std::uint32_t read_le(std::span<const std::uint8_t> bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

}  // namespace

std::vector<std::span<const std::uint8_t>> ico_png_images(std::span<const std::uint8_t> ico) {
    static constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    std::vector<std::span<const std::uint8_t>> images;
    // The header is six bytes: reserved 0, type 1, then the entry count.
    if (ico.size() < 6 || read_le(ico, 0, 2) != 0 || read_le(ico, 2, 2) != 1) return images;
    const std::size_t count = read_le(ico, 4, 2);
    for (std::size_t i = 0; i < count; ++i) {
        // Entries are 16 bytes each, after the header, so entry 2 starts at byte 38. A count
        // larger than the file holds stops at the first entry that does not fit.
        const std::size_t entry = 6 + 16 * i;
        if (entry + 16 > ico.size()) break;
        // Bytes 8 to 11 of an entry give the image size, bytes 12 to 15 its offset.
        const std::size_t size = read_le(ico, entry + 8, 4);
        const std::size_t offset = read_le(ico, entry + 12, 4);
        // Comparing size against the room left after offset avoids overflowing offset plus size.
        // Images too short for the signature are skipped.
        if (offset > ico.size() || size > ico.size() - offset || size < kPngSignature.size()) continue;
        auto image = ico.subspan(offset, size);
        if (std::equal(kPngSignature.begin(), kPngSignature.end(), image.begin())) images.push_back(image);
    }
    return images;
}

}  // namespace qm::assets
