/*
 * Builds and runs a GTK 3 window holding one WebKitGTK web view. build() starts GTK, takes over
 * the application context, makes the command bridge and the invoke channel on top of it, and makes
 * a web context whose website data is either kept only in memory or stored in folders named after
 * the application. The asset scheme and downloads are attached to that context. run() queues a
 * one-time callback and enters the GTK main loop; the callback opens the main window, or an
 * automation session asks for it later. Any start-up error is kept in window_error_ and returned
 * by run(). build() must come first, since run() and every callback use context_.
 */
#include "shell/gtk_shell.h"

#include "assets/asset_protocol.h"
#include "bridge/invoke_bridge.h"
#include "config/page_api_script.h"
#include "shell/contained_callback.h"
#include "shell/gtk_asset_scheme.h"
#include "shell/gtk_downloads.h"
#include "shell/gtk_file_drops.h"
#include "shell/gtk_form_controls.h"
#include "shell/gtk_folder_picker.h"
#include "shell/gtk_invoke_channel.h"
#include "shell/gtk_page_policy.h"
#include "shell/gtk_paint_signal.h"
#include "shell/gtk_window_settings.h"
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
    // downloads_ is built from invoke_key_, which is declared and so initialised before it;
    // swapping those members would hand it a string not yet constructed.
    GtkShell(bridge::CommandHandler handler, ShellOptions options, GtkFolderPicker& folder_picker)
        : handler_(std::move(handler)),
          options_(options),
          folder_picker_(folder_picker),
          invoke_key_(bridge::make_invoke_key()),
          downloads_(invoke_key_, options.held_download_starts) {}

    ~GtkShell() override {
        // The picker is held by reference and outlives this object, so it is cut loose from the
        // window and arrivals that create_main_window gave it.
        folder_picker_.attach(nullptr, nullptr);
        // Drops the one reference held from the latest make_web_view.
        if (content_) g_object_unref(content_);
    }

    std::optional<std::string> build(config::ApplicationContext context) override {
        // Fails when no display can be opened; the error then names $DISPLAY, or says it is unset.
        if (!gtk_init_check(nullptr, nullptr)) {
            const char* display = g_getenv("DISPLAY");
            return std::string("failed to initialise GTK: cannot open display ") +
                   (display ? display : "(DISPLAY is not set)");
        }
        // Classic scroll bars in the page: an overlay scroll bar fades out for
        // seconds after every load and scroll, and each step of that fade
        // composites the whole window again, which on software GL keeps
        // several cores busy while nothing else changes.
        g_object_set(gtk_settings_get_default(), "gtk-overlay-scrolling", FALSE, nullptr);
        // The order matters: bridge_ reads context_->permissions, and invoke_channel_ is built on
        // *bridge_.
        context_.emplace(std::move(context));
        bridge_.emplace(invoke_key_, context_->permissions, handler_);
        invoke_channel_.emplace(*bridge_);

        WebKitWebsiteDataManager* data = nullptr;
        // An incognito window's data manager writes nothing to disk.
        if (context_->main_window().incognito) {
            data = webkit_website_data_manager_new_ephemeral();
        } else {
            // Data and cache folders go under the user's folders, named by the identifier:
            // identifier "a.b" gives <user data dir>/a.b and <user cache dir>/a.b.
            const std::string data_dir = (fs::path(g_get_user_data_dir()) / context_->config.identifier).string();
            const std::string cache_dir = (fs::path(g_get_user_cache_dir()) / context_->config.identifier).string();
            // The directory-property constructor is deprecated, so its warning is silenced around
            // this call only.
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(), "base-cache-directory",
                                                   cache_dir.c_str(), nullptr);
            G_GNUC_END_IGNORE_DEPRECATIONS
        }
        web_context_ = webkit_web_context_new_with_website_data_manager(data);
        // The new context keeps its own reference to the manager, so the local one is released.
        g_object_unref(data);

        // Both are registered on the context before any view is made from it, so the first load
        // already sees them.
        register_asset_scheme(web_context_, context_->assets);
        downloads_.attach(web_context_);

        if (options_.allow_automation) {
            webkit_web_context_set_automation_allowed(web_context_, TRUE);
            // The handler names the product for the session and connects the signal that gives
            // WebDriver its window.
            g_signal_connect(web_context_, "automation-started", G_CALLBACK(&GtkShell::on_automation_started),
                             this);
        }
        return std::nullopt;
    }

    std::optional<std::string> run() override {
        // High priority lets the window open as soon as the loop starts, ahead of ordinary idle
        // work.
        g_idle_add_full(G_PRIORITY_HIGH, &GtkShell::on_loop_ready, this, nullptr);
        gtk_main();
        // Empty after a normal close; holds the cause when the window could not be made.
        return window_error_;
    }

private:
    // ---- main window --------------------------------------------------------

    static gboolean on_loop_ready(gpointer self) {
        auto* shell = static_cast<GtkShell*>(self);
        // A throw while opening the window ends the run through end_without_window instead of
        // escaping into GTK.
        contain_callback(
            "opening the main window",
            [&] {
                // With create_at_start off, no window opens here; an automation session can ask
                // for it instead.
                if (shell->context_->main_window().create_at_start) shell->create_main_window();
            },
            [&](const std::string& cause) { shell->end_without_window(cause); });
        return G_SOURCE_REMOVE;
    }

    // A main window that cannot be made ends the run with the cause, as a
    // failure of start-up.
    void end_without_window(const std::string& cause) {
        // gtk_main_quit only makes the loop return, so the error set below is in place before
        // run() reads it.
        gtk_main_quit();
        window_error_.emplace();
        *window_error_ = "the main window could not be opened: " + cause;
    }

    void create_main_window() {
        const config::WindowDefinition& definition = context_->main_window();
        web_view_ = make_web_view(definition);
        if (!web_view_) {
            // A null view ends the run without the "could not be opened" prefix that
            // end_without_window adds.
            window_error_ = "the web view could not be created (is the WebKitGTK runtime installed?)";
            gtk_main_quit();
            return;
        }
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        // The definition is applied before the window is shown, so the size, hints and realize
        // handler are all set by then.
        apply_window_definition(GTK_WINDOW(window_), definition);
        set_window_icons(GTK_WINDOW(window_), context_->icon_ico, context_->default_window_icon);
        g_signal_connect(window_, "destroy", G_CALLBACK(&GtkShell::on_window_destroyed), this);

        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(web_view_));
        if (definition.drag_drop_enabled) take_file_drops(GTK_WINDOW(window_), web_view_);
        // The picker becomes modal to this window and gets the channel's arrivals.
        folder_picker_.attach(GTK_WINDOW(window_), &invoke_channel_->arrivals());
        // The page comes from the asset origin: url "index.html" loads kAssetOrigin +
        // "/index.html".
        const std::string url = std::string(assets::kAssetOrigin) + "/" + definition.url;
        webkit_web_view_load_uri(web_view_, url.c_str());
        show_window(GTK_WINDOW(window_), definition);
        // Focus is grabbed after showing, so the keyboard goes to the page rather than to the
        // window.
        gtk_widget_grab_focus(GTK_WIDGET(web_view_));
    }

    WebKitWebView* make_web_view(const config::WindowDefinition& definition) {
        // Kept for the shell's life: a command that waits in a nested loop (the
        // folder dialog) may outlive the web view whose manager delivered it.
        if (content_) g_object_unref(content_);
        // Each new view gets a fresh manager; the reference to the previous one is dropped above.
        WebKitUserContentManager* content = content_ = webkit_user_content_manager_new();
        add_form_control_style(content);
        if (context_->config.global_page_api) {
            for (std::string_view page_api : context_->page_api_scripts) {
                // Each script gets this run's invoke key, and runs at document start in the top
                // frame, before the page's own scripts.
                const std::string script = config::page_api_script_with_key(page_api, invoke_key_);
                WebKitUserScript* user_script = webkit_user_script_new(
                    script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                    nullptr, nullptr);
                webkit_user_content_manager_add_script(content, user_script);
                webkit_user_script_unref(user_script);
            }
            // The channel gets the address of web_view_, so it sees the later assignment and the
            // reset to null on destroy.
            invoke_channel_->attach(content, &web_view_, definition.label);
            // The paint signal and downloads register their message handlers only when the page
            // API exists.
            paint_signal_.attach(content);
            downloads_.attach(content);
        }

        WebKitSettings* settings = webkit_settings_new();
        webkit_settings_set_enable_webgl(settings, TRUE);
        // WebGL is on, and page scripts get no clipboard access.
        webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
        if (options_.allow_automation) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
        // The side panel scrolls by repainting: as a scrolling layer of its own, its
        // rounded clip is applied on every composited frame, which on software GL
        // costs as much as drawing the 3D view under it.
        set_feature(settings, "AsyncOverflowScrolling", FALSE);

        GObject* view = static_cast<GObject*>(g_object_new(
            WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager", content, "settings", settings,
            "is-controlled-by-automation", options_.allow_automation ? TRUE : FALSE, nullptr));
        // The view holds the settings itself, so the local reference goes.
        g_object_unref(settings);
        // A null return makes create_main_window end the run with its runtime hint.
        if (!view) return nullptr;
        keep_view_on_its_page(WEBKIT_WEB_VIEW(view));
        // Paints are followed only when the paint signal's handler was attached above.
        if (context_->config.global_page_api) paint_signal_.follow(WEBKIT_WEB_VIEW(view));
        g_signal_connect(view, "close", G_CALLBACK(&GtkShell::on_view_closed), this);
        return WEBKIT_WEB_VIEW(view);
    }

    // The web view asks to close when its page may go (WebDriver ends its
    // session this way): the window goes with it.
    static void on_view_closed(WebKitWebView*, gpointer self) {
        auto* shell = static_cast<GtkShell*>(self);
        // window_ is null once the window has been destroyed, so a second close does nothing.
        if (shell->window_) gtk_widget_destroy(shell->window_);
    }

    static void set_feature(WebKitSettings* settings, const char* identifier, gboolean enabled) {
        // Every feature whose identifier matches is set; an unknown identifier changes nothing.
        WebKitFeatureList* features = webkit_settings_get_all_features();
        for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
            WebKitFeature* feature = webkit_feature_list_get(features, i);
            if (g_strcmp0(webkit_feature_get_identifier(feature), identifier) == 0) {
                webkit_settings_set_feature_enabled(settings, feature, enabled);
            }
        }
        webkit_feature_list_unref(features);
    }

    // The window goes at once; the program ends once its downloads have.
    static void on_window_destroyed(GtkWidget*, gpointer self) {
        auto* shell = static_cast<GtkShell*>(self);
        // Both are cleared so that on_view_closed and a later automation request see no window.
        shell->window_ = nullptr;
        shell->web_view_ = nullptr;
        // The loop ends once the downloads still running are done, or after
        // download_wait_after_close.
        shell->downloads_.after_the_last(&gtk_main_quit, shell->options_.download_wait_after_close);
    }

    // ---- automation (test executable only) ----------------------------------

    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
        auto* shell = static_cast<GtkShell*>(self);
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, shell->context_->config.product_name.c_str());
        const auto& v = shell->context_->package_info.version;
        // The session reports the product name and the package version from the context.
        webkit_application_info_set_version(info, v.major, v.minor, v.patch);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view", G_CALLBACK(&GtkShell::on_automation_create_view), self);
    }

    static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self) {
        auto* shell = static_cast<GtkShell*>(self);
        return contain_callback(
            "opening the main window for automation",
            [&] {
                // A view that already exists is handed back; otherwise one is made now. A creation
                // that fails without throwing still returns null.
                if (!shell->web_view_) shell->create_main_window();
                return shell->web_view_;
            },
            [&](const std::string& cause) -> WebKitWebView* {
                shell->end_without_window(cause);
                return nullptr;
            });
    }

    bridge::CommandHandler handler_;
    ShellOptions options_;
    GtkFolderPicker& folder_picker_;
    std::string invoke_key_;
    PageDownloads downloads_;
    // Empty until build(); every callback assumes it is set.
    std::optional<config::ApplicationContext> context_;
    std::optional<bridge::InvokeBridge> bridge_;
    std::optional<InvokeChannel> invoke_channel_;
    PaintSignal paint_signal_;
    WebKitWebContext* web_context_ = nullptr;
    // Kept for the shell's life, as make_web_view explains; released in the destructor.
    WebKitUserContentManager* content_ = nullptr;
    GtkWidget* window_ = nullptr;
    WebKitWebView* web_view_ = nullptr;
    // Set once a window fails to open; run() returns it.
    std::optional<std::string> window_error_;
};

}  // namespace

std::unique_ptr<host::ShellApplication> make_gtk_shell(bridge::CommandHandler handler, ShellOptions options,
                                                       GtkFolderPicker& folder_picker) {
    // The shell builds nothing until build() is called.
    return std::make_unique<GtkShell>(std::move(handler), options, folder_picker);
}

}  // namespace qm::shell
