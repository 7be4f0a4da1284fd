#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qm::assets {

// The PNG-coded images of an .ico file, in directory order; entries that lie
// outside the file or are not PNG are skipped.
std::vector<std::span<const std::uint8_t>> ico_png_images(std::span<const std::uint8_t> ico);

}  // namespace qm::assets
