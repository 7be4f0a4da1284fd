/*
 * Assembles the application's fixed configuration, package data, icons, permissions and page
 * scripts into one ApplicationContext. The version text is parsed as a semantic version while the
 * context is built, and a malformed one throws, so a bad constant ends in an exception rather than
 * a context. main_window later looks the main window up by its label in the configured list.
 */
#include "config/application_context.h"

#include "config/page_api_script.h"

#include <charconv>
#include <stdexcept>

namespace qm::config {

extern const std::span<const std::uint8_t> kDefaultWindowIconRgba;  // generated, 16 x 16
extern const std::span<const std::uint8_t> kIconIco;                // generated

namespace {

// Accepts only plain decimal digits that fill the whole text: "0" passes, while "", "07", "-1",
// "1x" and values beyond the range of unsigned all fail.
bool parse_number(std::string_view text, unsigned& out) {
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

// The build is cut at the first '+' before the pre-release is cut at the first '-', so in
// "1.2.3-rc.1+x-y" the build is "x-y" and the pre-release is "rc.1". Either part may hold dots,
// and a '+' or '-' with nothing after it fails.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
    SemanticVersion version;
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        version.build = std::string(text.substr(plus + 1));
        if (version.build.empty()) return std::nullopt;
        text = text.substr(0, plus);
    }
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        version.pre_release = std::string(text.substr(dash + 1));
        if (version.pre_release.empty()) return std::nullopt;
        text = text.substr(0, dash);
    }
    auto first = text.find('.');
    auto second = first == std::string_view::npos ? first : text.find('.', first + 1);
    // Fewer than two dots fail here. A third dot leaves a patch such as "3.4", which parse_number
    // rejects because it does not consume the whole text.
    if (second == std::string_view::npos) return std::nullopt;
    if (!parse_number(text.substr(0, first), version.major) ||
        !parse_number(text.substr(first + 1, second - first - 1), version.minor) ||
        !parse_number(text.substr(second + 1), version.patch))
        return std::nullopt;
    return version;
}

const WindowDefinition& ApplicationContext::main_window() const {
    // The first window whose label matches is returned, and a missing one is a logic_error rather
    // than an empty result.
    for (const auto& window : config.windows)
        if (window.label == kMainWindowLabel) return window;
    throw std::logic_error("the configuration has no main window");
}

ApplicationContext build_application_context(assets::EmbeddedAssetStore assets) {
    Configuration config;
    config.product_name = std::string(kProductName);
    config.version = std::string(kVersion);
    config.identifier = std::string(kIdentifier);

    WindowDefinition main;
    main.label = std::string(kMainWindowLabel);
    main.url = "index.html";
    main.title = std::string(kProductName);
    main.size = {1440, 900};
    main.min_size = WindowSize{1000, 650};
    config.windows.push_back(std::move(main));

    config.frontend_dist = "../dist";
    config.dev_url = "http://localhost:5173/";
    if (!config.dev_url.starts_with("http://")) throw std::runtime_error("invalid development address");
    config.bundle_icons = {"icons/icon.ico"};

    // kVersion "0.2.0" gives major 0, minor 2, patch 3's place 0, with an empty pre-release and
    // build.
    auto version = parse_semantic_version(config.version);
    if (!version) throw std::runtime_error("invalid version text " + config.version);
    PackageInfo package{std::string(kProductName), *version, "Quillmoor3D", std::string(kProductName),
                        "quillmoor3d-poser"};

    // The values follow the member order of ApplicationContext, and the two icon spans refer to
    // static data rather than holding copies.
    return ApplicationContext{
        std::move(config),
        std::move(package),
        RgbaImage{kDefaultWindowIconRgba, 16, 16},
        kIconIco,
        std::move(assets),
        build_permission_table(),
        {page_api_script()},
    };
}

}  // namespace qm::config
