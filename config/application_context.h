#pragma once

#include "assets/embedded_asset_store.h"
#include "config/permission_table.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::config {

struct WindowSize {
    int width = 0;
    int height = 0;
    bool operator==(const WindowSize&) const = default;
};

// The main window as the shell creates it. Only the label, title and sizes are
// the program's own choices; the rest are the shell defaults written out, and
// the shell applies each of them, so that its own defaults do not matter.
struct WindowDefinition {
    std::string label;
    std::string url;
    std::string title;
    WindowSize size;
    std::optional<WindowSize> min_size;
    std::optional<WindowSize> max_size;
    bool create_at_start = true;
    bool center = false;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool fullscreen = false;
    bool maximized = false;
    bool focus = true;      // takes the focus when it opens
    bool focusable = true;  // can take the focus
    bool visible = true;
    bool decorations = true;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool visible_on_all_workspaces = false;
    bool skip_taskbar = false;
    bool incognito = false;
    bool drag_drop_enabled = true;
};

struct SemanticVersion {
    unsigned major = 0, minor = 0, patch = 0;
    std::string pre_release;
    std::string build;
    bool operator==(const SemanticVersion&) const = default;
};

// Parses "MAJOR.MINOR.PATCH[-pre][+build]"; nothing when malformed.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string crate_name;
};

struct Configuration {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowDefinition> windows;
    std::optional<std::string> csp;  // none: pages are served without a policy header
    bool global_page_api = true;
    std::string frontend_dist;
    std::string dev_url;
    std::vector<std::string> bundle_icons;
};

// An icon as raw RGBA rows from the top, referenced from static data.
struct RgbaImage {
    std::span<const std::uint8_t> rgba;
    int width = 0;
    int height = 0;
};

struct ApplicationContext {
    Configuration config;
    PackageInfo package_info;
    RgbaImage default_window_icon;
    std::span<const std::uint8_t> icon_ico;  // the application icon, all sizes
    assets::EmbeddedAssetStore assets;
    PermissionTable permissions;
    std::vector<std::string_view> page_api_scripts;

    const WindowDefinition& main_window() const;
};

inline constexpr std::string_view kProductName = "Quillmoor3D Desktop Poser";
inline constexpr std::string_view kVersion = "0.2.0";
inline constexpr std::string_view kIdentifier = "com.quillmoor3d.desktop-poser";
inline constexpr std::string_view kMainWindowLabel = "main";

// Builds the context around the embedded asset store; called once, on the
// configuration thread. Throws if a fixed value fails to parse.
ApplicationContext build_application_context(assets::EmbeddedAssetStore assets);

}  // namespace qm::config
