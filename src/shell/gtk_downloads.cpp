#include "shell/gtk_downloads.h"

#include "config/page_api_script.h"
#include "downloads/download_names.h"

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace qm::shell {
namespace {

namespace fs = std::filesystem;

// What the shell keeps of one download until it ends; owned by the download.
struct DownloadWatch {
    const std::string* invoke_key = nullptr;  // owned by the web context's handler
    std::string url;
    fs::path reserved;    // the file made for it in the download folder, if any
    std::string failure;  // the first cause of failure, if any
    bool failed = false;
};

fs::path download_folder() {
    if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return dir;
    return fs::path(g_get_home_dir()) / "Downloads";
}

GVariant* utf8_variant(const std::string& text) {
    gchar* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
    GVariant* variant = g_variant_new_string(valid);
    g_free(valid);
    return variant;
}

// Calls the page API's download hook in the page that started the download.
void tell_page(WebKitDownload* download, const DownloadWatch& watch, std::string_view state,
               const std::string& cause = {}) {
    WebKitWebView* view = webkit_download_get_web_view(download);
    if (!view) return;
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&args, "{sv}", "key", utf8_variant(*watch.invoke_key));
    g_variant_builder_add(&args, "{sv}", "url", utf8_variant(watch.url));
    g_variant_builder_add(&args, "{sv}", "state", utf8_variant(std::string(state)));
    g_variant_builder_add(&args, "{sv}", "cause", utf8_variant(cause));
    const std::string_view body = config::download_state_call();
    webkit_web_view_call_async_javascript_function(view, body.data(), static_cast<gssize>(body.size()),
                                                   g_variant_builder_end(&args), nullptr, nullptr, nullptr,
                                                   nullptr, nullptr);
}

// WebKit words a failed write as a cancelled load: when the download folder
// cannot hold the file, that is the cause.
std::string cause_of_failure(WebKitDownload* download, const DownloadWatch& watch, const GError* error) {
    std::string cause = error && error->message ? error->message : "the download failed";
    WebKitURIResponse* response = webkit_download_get_response(download);
    const guint64 length = response ? webkit_uri_response_get_content_length(response) : 0;
    if (!watch.reserved.empty() && length > 0)
        if (auto problem = downloads::space_problem(watch.reserved.parent_path(), length)) cause = *problem;
    return cause;
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto* watch = static_cast<DownloadWatch*>(data);
    try {
        const fs::path folder = download_folder();
        fs::create_directories(folder);
        watch->reserved =
            downloads::reserve_download_path(folder, downloads::safe_download_name(suggested ? suggested : ""));
        gchar* uri = g_filename_to_uri(watch->reserved.c_str(), nullptr, nullptr);
        if (!uri) throw std::runtime_error("cannot write " + watch->reserved.string() + " as an address");
        webkit_download_set_allow_overwrite(download, TRUE);  // the reserved empty file
        webkit_download_set_destination(download, uri);
        g_free(uri);
    } catch (const std::exception& error) {
        watch->failure = error.what();
        webkit_download_cancel(download);
    }
    return TRUE;
}

void on_failed(WebKitDownload* download, GError* error, gpointer data) {
    auto* watch = static_cast<DownloadWatch*>(data);
    if (watch->failed) return;
    watch->failed = true;
    // Neither the reserved name nor a part-written file is left behind.
    if (!watch->reserved.empty()) {
        std::error_code ignored;
        fs::remove(watch->reserved, ignored);
    }
    if (watch->failure.empty()) watch->failure = cause_of_failure(download, *watch, error);
    tell_page(download, *watch, config::kDownloadFailed, watch->failure);
}

void on_finished(WebKitDownload* download, gpointer data) {
    auto* watch = static_cast<DownloadWatch*>(data);
    if (!watch->failed) tell_page(download, *watch, config::kDownloadFinished);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer key) {
    auto* watch = new DownloadWatch;
    watch->invoke_key = static_cast<const std::string*>(key);
    if (WebKitURIRequest* request = webkit_download_get_request(download))
        if (const char* uri = webkit_uri_request_get_uri(request)) watch->url = uri;
    g_object_set_data_full(G_OBJECT(download), "quillmoor-download-watch", watch,
                           [](gpointer w) { delete static_cast<DownloadWatch*>(w); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(&on_decide_destination), watch);
    g_signal_connect(download, "failed", G_CALLBACK(&on_failed), watch);
    g_signal_connect(download, "finished", G_CALLBACK(&on_finished), watch);
    tell_page(download, *watch, config::kDownloadStarted);
}

}  // namespace

void save_downloads_to_download_folder(WebKitWebContext* context, std::string invoke_key) {
    g_signal_connect_data(context, "download-started", G_CALLBACK(&on_download_started),
                          new std::string(std::move(invoke_key)),
                          [](gpointer key, GClosure*) { delete static_cast<std::string*>(key); }, GConnectFlags{});
}

}  // namespace qm::shell
