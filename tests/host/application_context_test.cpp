/*
 * Checks the context the shell builds from the embedded asset store: its fixed configuration and
 * its default window icon decoded from the ICO file. Separate tests cover the semantic version
 * parser and the ICO directory reader on hand-made input. Each test builds a fresh context, and
 * the expected values are literals. Any change to the configuration, the permission table or the
 * icon file must therefore be matched here.
 */
#include "config/application_context.h"
#include "assets/ico_directory.h"

#include <gtest/gtest.h>

namespace qm::config {
namespace {

// Only what the shell reads: the names and version it reports, the folder
// names, the main window as it makes it, the page script and the grants.
TEST(ApplicationContext, CarriesTheFixedConfiguration) {
    ApplicationContext context = build_application_context(assets::make_embedded_asset_store());
    const Configuration& c = context.config;
    EXPECT_EQ(c.product_name, "Quillmoor3D Desktop Poser");
    EXPECT_EQ(c.identifier, "com.quillmoor3d.desktop-poser");
    // The pre-release and build parts are empty for a plain "0.2.0".
    EXPECT_EQ(context.package_info.version, (SemanticVersion{0, 2, 0, "", ""}));
    EXPECT_TRUE(c.global_page_api);

    ASSERT_EQ(c.windows.size(), 1u);
    const WindowDefinition& w = context.main_window();
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.url, "index.html");
    EXPECT_EQ(w.title, "Quillmoor3D Desktop Poser");
    EXPECT_EQ(w.size, (WindowSize{1440, 900}));
    EXPECT_EQ(w.min_size, (WindowSize{1000, 650}));
    EXPECT_FALSE(w.max_size);
    EXPECT_TRUE(w.create_at_start && w.resizable && w.maximizable && w.minimizable && w.closable);
    EXPECT_TRUE(w.visible && w.focus && w.focusable && w.decorations && w.drag_drop_enabled);
    EXPECT_FALSE(w.center || w.fullscreen || w.maximized || w.always_on_top || w.always_on_bottom);
    EXPECT_FALSE(w.visible_on_all_workspaces || w.skip_taskbar || w.incognito);

    // This is a count of grants, so adding or dropping one in the permission table changes it.
    EXPECT_EQ(context.permissions.allowed.size(), 92u);
    ASSERT_EQ(context.page_api_scripts.size(), 1u);
    EXPECT_NE(context.page_api_scripts[0].find("quillmoorHost"), std::string_view::npos);
}

TEST(ApplicationContext, DefaultIconIsAnOpaque16PixelImageOfTheIcoFile) {
    ApplicationContext context = build_application_context(assets::make_embedded_asset_store());
    const RgbaImage& icon = context.default_window_icon;
    EXPECT_EQ(icon.width, 16);
    EXPECT_EQ(icon.height, 16);
    // 16 × 16 pixels × 4 bytes gives 1024. From index 3, every fourth byte is alpha.
    ASSERT_EQ(icon.rgba.size(), 1024u);
    for (std::size_t i = 3; i < icon.rgba.size(); i += 4) EXPECT_EQ(icon.rgba[i], 255) << i;
    // Top-left corner is the white ground.
    EXPECT_EQ(icon.rgba[0], 255);
    EXPECT_EQ(icon.rgba[1], 255);
    EXPECT_EQ(icon.rgba[2], 255);

    const auto images = assets::ico_png_images(context.icon_ico);
    ASSERT_EQ(images.size(), 7u);
    const unsigned expected[] = {16, 24, 32, 48, 64, 128, 256};
    for (std::size_t i = 0; i < images.size(); ++i) {
        // PNG IHDR width at byte 16, big-endian.
        const auto& png = images[i];
        // Offset 16 is the 8-byte signature plus the IHDR chunk's 4-byte length and 4-byte type.
        // Bit depth and colour type follow the 4-byte width and height, at offsets 24 and 25.
        unsigned width = (png[16] << 24) | (png[17] << 16) | (png[18] << 8) | png[19];
        EXPECT_EQ(width, expected[i]);
        EXPECT_EQ(png[24], 8);  // bit depth
        EXPECT_EQ(png[25], 6);  // RGBA: 32 bits per pixel
    }
}

TEST(SemanticVersion, Parses) {
    struct Case {
        std::string text;
        std::optional<SemanticVersion> version;
    };
    // Rejected texts are two components, a leading zero, an empty pre-release after "-", letters
    // and the empty text.
    for (const Case& c : std::vector<Case>{
             {"0.2.0", SemanticVersion{0, 2, 0, "", ""}},
             {"1.22.333-rc.1+build.5", SemanticVersion{1, 22, 333, "rc.1", "build.5"}},
             {"0.2", std::nullopt},
             {"01.2.0", std::nullopt},
             {"0.2.0-", std::nullopt},
             {"a.b.c", std::nullopt},
             {"", std::nullopt},
         }) {
        EXPECT_EQ(parse_semantic_version(c.text), c.version) << c.text;
    }
}

TEST(IcoDirectory, SkipsEntriesOutsideTheFile) {
    // The header holds reserved 0, type 1 and two entries, each as a 16-bit little-endian field.
    std::vector<std::uint8_t> ico = {0, 0, 1, 0, 2, 0};
    // Appends a 16-byte directory entry with only its size (bytes 8..11) and offset (bytes 12..15)
    // set, little-endian.
    auto entry = [&](std::uint32_t size, std::uint32_t offset) {
        std::uint8_t e[16] = {};
        for (int i = 0; i < 4; ++i) e[8 + i] = static_cast<std::uint8_t>(size >> (8 * i));
        for (int i = 0; i < 4; ++i) e[12 + i] = static_cast<std::uint8_t>(offset >> (8 * i));
        ico.insert(ico.end(), e, e + 16);
    };
    // Offset 38 is 6 header bytes plus two 16-byte entries, where the PNG signature is placed.
    // Only the 8-byte entry fits inside the file.
    entry(0xFFFFFFF0u, 38);  // would run past the end
    entry(8, 38);
    const std::uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    ico.insert(ico.end(), png, png + 8);
    EXPECT_EQ(assets::ico_png_images(ico).size(), 1u);
    // Three bytes are shorter than the 6-byte header, so no image is found.
    EXPECT_TRUE(assets::ico_png_images(std::vector<std::uint8_t>{1, 2, 3}).empty());
}

}  // namespace
}  // namespace qm::config
