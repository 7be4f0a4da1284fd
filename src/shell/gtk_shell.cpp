#include "shell/gtk_shell.h"

#include "assets/asset_protocol.h"
#include "bridge/invoke_bridge.h"
#include "shell/download_names.h"
#include "shell/page_api_script.h"
#include "shell/window_icons.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm::shell {
namespace {

namespace fs = std::filesystem;

std::string take_string(JSCValue* object, const char* property) {
    JSCValue* value = jsc_value_object_get_property(object, property);
    std::string text;
    if (value && jsc_value_is_string(value)) {
        gchar* raw = jsc_value_to_string(value);
        text = raw;
        g_free(raw);
    }
    if (value) g_object_unref(value);
    return text;
}

fs::path download_folder() {
    if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return dir;
    return fs::path(g_get_home_dir()) / "Downloads";
}

class GtkShell final : public host::ShellApplication {
public:
    GtkShell(bridge::CommandHandler handler, ShellOptions options)
        : handler_(std::move(handler)), options_(options), invoke_key_(bridge::make_invoke_key()) {}

    ~GtkShell() override {
        for (WebKitScriptMessageReply* reply : unanswered_) webkit_script_message_reply_unref(reply);
    }

    std::optional<std::string> build(config::ApplicationContext context) override {
        if (!gtk_init_check(nullptr, nullptr)) {
            const char* display = g_getenv("DISPLAY");
            return std::string("failed to initialise GTK: cannot open display ") +
                   (display ? display : "(DISPLAY is not set)");
        }
        context_.emplace(std::move(context));
        bridge_.emplace(invoke_key_, context_->permissions, handler_);

        const std::string data_dir = (fs::path(g_get_user_data_dir()) / context_->config.identifier).string();
        const std::string cache_dir = (fs::path(g_get_user_cache_dir()) / context_->config.identifier).string();
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
            "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
        G_GNUC_END_IGNORE_DEPRECATIONS
        web_context_ = webkit_web_context_new_with_website_data_manager(data);
        g_object_unref(data);

        const std::string scheme(assets::kAssetScheme);
        webkit_web_context_register_uri_scheme(web_context_, scheme.c_str(), &GtkShell::on_asset_request,
                                               this, nullptr);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
        g_signal_connect(web_context_, "download-started", G_CALLBACK(&GtkShell::on_download_started), this);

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
        const std::string handler(kInvokeHandlerName);
        webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(), nullptr);
        g_signal_connect(content, ("script-message-with-reply-received::" + handler).c_str(),
                         G_CALLBACK(&GtkShell::on_invoke), this);

        WebKitSettings* settings = webkit_settings_new();
        webkit_settings_set_enable_webgl(settings, TRUE);
        webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
        if (options_.allow_automation) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);

        GObject* view = static_cast<GObject*>(g_object_new(
            WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager", content, "settings", settings,
            "is-controlled-by-automation", options_.allow_automation ? TRUE : FALSE, nullptr));
        g_object_unref(settings);
        g_object_unref(content);
        return view ? WEBKIT_WEB_VIEW(view) : nullptr;
    }

    static void on_window_destroyed(GtkWidget*, gpointer self) {
        auto* shell = static_cast<GtkShell*>(self);
        shell->window_ = nullptr;
        shell->web_view_ = nullptr;
        gtk_main_quit();
    }

    // ---- asset protocol -----------------------------------------------------

    struct AssetJob {
        const assets::EmbeddedAssetStore* store;
        std::string url;
        assets::AssetResponse response;
    };

    static void on_asset_request(WebKitURISchemeRequest* request, gpointer self) {
        auto* shell = static_cast<GtkShell*>(self);
        GTask* task = g_task_new(nullptr, nullptr, &GtkShell::on_asset_ready, g_object_ref(request));
        g_task_set_task_data(task, new AssetJob{&shell->context_->assets, webkit_uri_scheme_request_get_uri(request), {}},
                             [](gpointer job) { delete static_cast<AssetJob*>(job); });
        g_task_run_in_thread(task, [](GTask*, gpointer, gpointer data, GCancellable*) {
            auto* job = static_cast<AssetJob*>(data);
            job->response = assets::serve_asset_request(*job->store, job->url);
        });
        g_object_unref(task);
    }

    static void on_asset_ready(GObject*, GAsyncResult* result, gpointer data) {
        auto* request = static_cast<WebKitURISchemeRequest*>(data);
        auto* job = static_cast<AssetJob*>(g_task_get_task_data(G_TASK(result)));
        assets::AssetResponse& response = job->response;

        auto* body = new std::vector<std::uint8_t>(std::move(response.body));
        GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                                   [](gpointer v) { delete static_cast<std::vector<std::uint8_t>*>(v); },
                                                   body);
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        WebKitURISchemeResponse* answer =
            webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
        webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status), "OK");
        webkit_uri_scheme_response_set_content_type(answer, response.header("Content-Type").c_str());
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        for (const auto& [name, value] : response.headers)
            soup_message_headers_append(headers, name.c_str(), value.c_str());
        webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes ownership
        webkit_uri_scheme_request_finish_with_response(request, answer);
        g_object_unref(answer);
        g_object_unref(stream);
        g_bytes_unref(bytes);
        g_object_unref(request);
    }

    // ---- command bridge -----------------------------------------------------

    static gboolean on_invoke(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                              gpointer self) {
        auto* shell = static_cast<GtkShell*>(self);
        bridge::IncomingCall call;
        if (jsc_value_is_object(message)) {
            call.command = take_string(message, "command");
            call.args_json = take_string(message, "args");
            call.invoke_key = take_string(message, "key");
        }
        const char* page_uri = shell->web_view_ ? webkit_web_view_get_uri(shell->web_view_) : nullptr;
        call.page_url = page_uri ? page_uri : "";
        call.window_label = std::string(config::kMainWindowLabel);
        call.webview_label = std::string(config::kMainWindowLabel);

        JSCContext* js = jsc_value_get_context(message);
        bool answered = false;
        const bool delivered = shell->bridge_->handle(call, [&](bridge::Answer answer) {
            nlohmann::ordered_json envelope = {{"ok", answer.ok}, {"value", nullptr}, {"error", nullptr}};
            envelope[answer.ok ? "value" : "error"] = std::move(answer.value);
            const std::string text = envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            JSCValue* value = jsc_value_new_string(js, text.c_str());
            webkit_script_message_reply_return_value(reply, value);
            g_object_unref(value);
            answered = true;
        });
        if (!delivered || !answered) {
            // A dropped call gets no answer at all: the reply is kept, unsettled,
            // for the life of the shell.
            shell->unanswered_.push_back(webkit_script_message_reply_ref(reply));
        }
        return TRUE;
    }

    // ---- downloads ----------------------------------------------------------

    static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
        g_signal_connect(download, "decide-destination", G_CALLBACK(&GtkShell::on_decide_destination), nullptr);
    }

    static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
        try {
            const fs::path folder = download_folder();
            fs::create_directories(folder);
            const fs::path target = reserve_download_path(folder, safe_download_name(suggested ? suggested : ""));
            gchar* uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
            webkit_download_set_allow_overwrite(download, TRUE);  // the reserved empty file
            webkit_download_set_destination(download, uri);
            g_free(uri);
        } catch (const std::exception&) {
            webkit_download_cancel(download);
        }
        return TRUE;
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
    WebKitWebContext* web_context_ = nullptr;
    GtkWidget* window_ = nullptr;
    WebKitWebView* web_view_ = nullptr;
    std::optional<std::string> window_error_;
    std::vector<WebKitScriptMessageReply*> unanswered_;
};

}  // namespace

std::unique_ptr<host::ShellApplication> make_gtk_shell(bridge::CommandHandler handler, ShellOptions options) {
    return std::make_unique<GtkShell>(std::move(handler), options);
}

}  // namespace qm::shell
