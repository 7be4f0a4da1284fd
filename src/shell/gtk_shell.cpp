#include "shell/gtk_shell.h"

#include "assets/asset_protocol.h"
#include "bridge/invoke_bridge.h"
#include "shell/gtk_asset_scheme.h"
#include "shell/gtk_downloads.h"
#include "shell/gtk_invoke_channel.h"
#include "shell/page_api_script.h"
#include "shell/window_icons.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace qm::shell {
namespace {

namespace fs = std::filesystem;

class GtkShell final : public host::ShellApplication {
public:
    GtkShell(bridge::CommandHandler handler, ShellOptions options)
        : handler_(std::move(handler)), options_(options), invoke_key_(bridge::make_invoke_key()) {}

    std::optional<std::string> build(config::ApplicationContext context) override {
        if (!gtk_init_check(nullptr, nullptr)) {
            const char* display = g_getenv("DISPLAY");
            return std::string("failed to initialise GTK: cannot open display ") +
                   (display ? display : "(DISPLAY is not set)");
        }
        context_.emplace(std::move(context));
        bridge_.emplace(invoke_key_, context_->permissions, handler_);
        invoke_channel_.emplace(*bridge_);

        const std::string data_dir = (fs::path(g_get_user_data_dir()) / context_->config.identifier).string();
        const std::string cache_dir = (fs::path(g_get_user_cache_dir()) / context_->config.identifier).string();
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
            "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
        G_GNUC_END_IGNORE_DEPRECATIONS
        web_context_ = webkit_web_context_new_with_website_data_manager(data);
        g_object_unref(data);

        register_asset_scheme(web_context_, context_->assets);
        save_downloads_to_download_folder(web_context_);

        if (options_.allow_automation) {
            webkit_web_context_set_automation_allowed(web_context_, TRUE);
            g_signal_connect(web_context_, "automation-started", G_CALLBACK(&GtkShell::on_automation_started),
                             this);
        }
        return std::nullopt;
    }

    std::optional<std::string> run() override {
        g_idle_add_full(G_PRIORITY_HIGH, &GtkShell::on_loop_ready, this, nullptr);
        gtk_main();
        return window_error_;
    }

private:
    // ---- main window --------------------------------------------------------

    static gboolean on_loop_ready(gpointer self) {
        static_cast<GtkShell*>(self)->create_main_window();
        return G_SOURCE_REMOVE;
    }

    void create_main_window() {
        const config::WindowDefinition& definition = context_->main_window();
        web_view_ = make_web_view();
        if (!web_view_) {
            window_error_ = "the web view could not be created (is the WebKitGTK runtime installed?)";
            gtk_main_quit();
            return;
        }
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window_), definition.title.c_str());
        gtk_window_set_default_size(GTK_WINDOW(window_), definition.size.width, definition.size.height);
        gtk_window_set_resizable(GTK_WINDOW(window_), definition.resizable);
        gtk_window_set_decorated(GTK_WINDOW(window_), definition.decorations);
        if (definition.min_size) {
            GdkGeometry geometry{};
            geometry.min_width = definition.min_size->width;
            geometry.min_height = definition.min_size->height;
            gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geometry, GDK_HINT_MIN_SIZE);
        }
        set_window_icons(GTK_WINDOW(window_), context_->icon_ico, context_->default_window_icon);
        g_signal_connect(window_, "destroy", G_CALLBACK(&GtkShell::on_window_destroyed), this);

        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(web_view_));
        const std::string url = std::string(assets::kAssetOrigin) + "/" + definition.url;
        webkit_web_view_load_uri(web_view_, url.c_str());
        gtk_widget_show_all(window_);
        gtk_widget_grab_focus(GTK_WIDGET(web_view_));
    }

    WebKitWebView* make_web_view() {
        WebKitUserContentManager* content = webkit_user_content_manager_new();
        const std::string script = page_api_script_with_key(context_->page_api_scripts.front(), invoke_key_);
        WebKitUserScript* user_script = webkit_user_script_new(
            script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
            nullptr, nullptr);
        webkit_user_content_manager_add_script(content, user_script);
        webkit_user_script_unref(user_script);
        invoke_channel_->attach(content, &web_view_);

        WebKitSettings* settings = webkit_settings_new();
        webkit_settings_set_enable_webgl(settings, TRUE);
        webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
        if (options_.allow_automation) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
        // The side panel scrolls by repainting: as a scrolling layer of its own, its
        // rounded clip is applied on every composited frame, which on software GL
        // costs as much as drawing the 3D view under it.
        set_feature(settings, "AsyncOverflowScrolling", FALSE);

        GObject* view = static_cast<GObject*>(g_object_new(
            WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager", content, "settings", settings,
            "is-controlled-by-automation", options_.allow_automation ? TRUE : FALSE, nullptr));
        g_object_unref(settings);
        g_object_unref(content);
        return view ? WEBKIT_WEB_VIEW(view) : nullptr;
    }

    static void set_feature(WebKitSettings* settings, const char* identifier, gboolean enabled) {
        WebKitFeatureList* features = webkit_settings_get_all_features();
        for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
            WebKitFeature* feature = webkit_feature_list_get(features, i);
            if (g_strcmp0(webkit_feature_get_identifier(feature), identifier) == 0) {
                webkit_settings_set_feature_enabled(settings, feature, enabled);
            }
        }
        webkit_feature_list_unref(features);
    }

    static void on_window_destroyed(GtkWidget*, gpointer self) {
        auto* shell = static_cast<GtkShell*>(self);
        shell->window_ = nullptr;
        shell->web_view_ = nullptr;
        gtk_main_quit();
    }

    // ---- automation (test executable only) ----------------------------------

    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
        auto* shell = static_cast<GtkShell*>(self);
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, shell->context_->config.product_name.c_str());
        const auto& v = shell->context_->package_info.version;
        webkit_application_info_set_version(info, v.major, v.minor, v.patch);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view", G_CALLBACK(&GtkShell::on_automation_create_view), self);
    }

    static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self) {
        auto* shell = static_cast<GtkShell*>(self);
        if (!shell->web_view_) shell->create_main_window();
        return shell->web_view_;
    }

    bridge::CommandHandler handler_;
    ShellOptions options_;
    std::string invoke_key_;
    std::optional<config::ApplicationContext> context_;
    std::optional<bridge::InvokeBridge> bridge_;
    std::optional<InvokeChannel> invoke_channel_;
    WebKitWebContext* web_context_ = nullptr;
    GtkWidget* window_ = nullptr;
    WebKitWebView* web_view_ = nullptr;
    std::optional<std::string> window_error_;
};

}  // namespace

std::unique_ptr<host::ShellApplication> make_gtk_shell(bridge::CommandHandler handler, ShellOptions options) {
    return std::make_unique<GtkShell>(std::move(handler), options);
}

}  // namespace qm::shell
