#include "shell/gtk_downloads.h"

#include "config/page_api_script.h"
#include "downloads/download_names.h"
#include "shell/contained_callback.h"

#include <filesystem>
#include <memory>
#include <optional>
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
    std::optional<downloads::DownloadReservation> reservation;  // its place in the download folder, once chosen
    std::string failure;  // the first cause of failure, if any
    bool failed = false;
};

fs::path download_folder() {
    if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return dir;
    return fs::path(g_get_home_dir()) / "Downloads";
}

const char* request_url(WebKitDownload* download) {
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    return uri ? uri : "";
}

GVariant* utf8_variant(const char* text, gssize length = -1) {
    gchar* valid = g_utf8_make_valid(text, length);
    return g_variant_new_take_string(valid);
}

// Calls the page API's download hook in the page that started the download.
// Made of GLib calls only, it cannot throw: a failure can always be told.
void tell_page(WebKitDownload* download, const std::string& invoke_key, const char* url, std::string_view state,
               const char* cause = "") noexcept {
    WebKitWebView* view = webkit_download_get_web_view(download);
    if (!view) return;
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&args, "{sv}", "key", utf8_variant(invoke_key.c_str()));
    g_variant_builder_add(&args, "{sv}", "url", utf8_variant(url));
    g_variant_builder_add(&args, "{sv}", "state", utf8_variant(state.data(), static_cast<gssize>(state.size())));
    g_variant_builder_add(&args, "{sv}", "cause", utf8_variant(cause));
    const std::string_view body = config::download_state_call();
    webkit_web_view_call_async_javascript_function(view, body.data(), static_cast<gssize>(body.size()),
                                                   g_variant_builder_end(&args), nullptr, nullptr, nullptr,
                                                   nullptr, nullptr);
}

void tell_page(WebKitDownload* download, const DownloadWatch& watch, std::string_view state,
               const char* cause = "") noexcept {
    tell_page(download, *watch.invoke_key, watch.url.c_str(), state, cause);
}

// Stops a running download with `cause`; WebKit then reports it failed.
void cancel_with(WebKitDownload* download, DownloadWatch& watch, const std::string& cause) noexcept {
    try {
        if (watch.failure.empty()) watch.failure = cause;
    } catch (...) {  // no memory for the text: the page hears WebKit's own cause
    }
    webkit_download_cancel(download);
}

// No part-written file of the download is left behind; WebKit may have
// removed it already.
void remove_unfinished(DownloadWatch& watch) noexcept {
    if (!watch.reservation) return;
    contain_callback(
        "removing an unfinished download",
        [&] {
            std::error_code ignored;
            fs::remove(watch.reservation->unfinished_path(), ignored);
        },
        [](const std::string& cause) { g_warning("an unfinished download stays: %s", cause.c_str()); });
}

// Ends a download that has stopped as failed, telling the page the cause.
void end_failed(WebKitDownload* download, DownloadWatch& watch, const std::string& cause) noexcept {
    watch.failed = true;
    remove_unfinished(watch);
    tell_page(download, watch, config::kDownloadFailed, cause.c_str());
}

// WebKit words a failed write as a cancelled load: when the download folder
// cannot hold the file, that is the cause.
std::string cause_of_failure(WebKitDownload* download, const DownloadWatch& watch, const GError* error) {
    std::string cause = error && error->message ? error->message : "the download failed";
    WebKitURIResponse* response = webkit_download_get_response(download);
    const guint64 length = response ? webkit_uri_response_get_content_length(response) : 0;
    if (watch.reservation && length > 0)
        if (auto problem = downloads::space_problem(watch.reservation->folder, length)) cause = *problem;
    return cause;
}

// The bytes go to the download's unfinished name, which is its reservation
// too; WebKit writes them into that very file.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto* watch = static_cast<DownloadWatch*>(data);
    return contain_callback(
        "choosing a download's file",
        [&] {
            const fs::path folder = download_folder();
            try {
                fs::create_directories(folder);
            } catch (const fs::filesystem_error& error) {
                throw std::runtime_error(error.what());  // the cause names the folder
            }
            watch->reservation =
                downloads::reserve_download(folder, downloads::safe_download_name(suggested ? suggested : ""));
            const fs::path unfinished = watch->reservation->unfinished_path();
            gchar* uri = g_filename_to_uri(unfinished.c_str(), nullptr, nullptr);
            if (!uri) throw std::runtime_error("cannot write " + unfinished.string() + " as an address");
            webkit_download_set_allow_overwrite(download, TRUE);  // the reserved empty file
            webkit_download_set_destination(download, uri);
            g_free(uri);
            return TRUE;
        },
        [&](const std::string& cause) {
            cancel_with(download, *watch, cause);
            return TRUE;
        });
}

void on_failed(WebKitDownload* download, GError* error, gpointer data) {
    auto* watch = static_cast<DownloadWatch*>(data);
    contain_callback(
        "a failed download",
        [&] {
            if (watch->failed) return;
            remove_unfinished(*watch);  // before the check for room
            const std::string cause = watch->failure.empty() ? cause_of_failure(download, *watch, error) : watch->failure;
            end_failed(download, *watch, cause);
        },
        [&](const std::string& cause) {
            if (!watch->failed) end_failed(download, *watch, cause);
        });
}

// Only the whole file takes its final name, and only then is the page told.
void on_finished(WebKitDownload* download, gpointer data) {
    auto* watch = static_cast<DownloadWatch*>(data);
    contain_callback(
        "a finished download",
        [&] {
            if (watch->failed) return;
            if (watch->reservation) downloads::finish_download(*watch->reservation);
            tell_page(download, *watch, config::kDownloadFinished);
        },
        [&](const std::string& cause) {
            if (!watch->failed) end_failed(download, *watch, cause);
        });
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer key) {
    const auto& invoke_key = *static_cast<const std::string*>(key);
    DownloadWatch* watch = nullptr;
    contain_callback(
        "a download's start",
        [&] {
            auto made = std::make_unique<DownloadWatch>();
            made->invoke_key = &invoke_key;
            made->url = request_url(download);
            watch = made.release();
            g_object_set_data_full(G_OBJECT(download), "quillmoor-download-watch", watch,
                                   [](gpointer w) { delete static_cast<DownloadWatch*>(w); });
            g_signal_connect(download, "decide-destination", G_CALLBACK(&on_decide_destination), watch);
            g_signal_connect(download, "failed", G_CALLBACK(&on_failed), watch);
            g_signal_connect(download, "finished", G_CALLBACK(&on_finished), watch);
            tell_page(download, *watch, config::kDownloadStarted);
        },
        [&](const std::string& cause) {
            if (watch) return cancel_with(download, *watch, cause);
            // Not followed, the download would run unchecked.
            webkit_download_cancel(download);
            tell_page(download, invoke_key, request_url(download), config::kDownloadFailed, cause.c_str());
        });
}

}  // namespace

void save_downloads_to_download_folder(WebKitWebContext* context, std::string invoke_key) {
    g_signal_connect_data(context, "download-started", G_CALLBACK(&on_download_started),
                          new std::string(std::move(invoke_key)),
                          [](gpointer key, GClosure*) { delete static_cast<std::string*>(key); }, GConnectFlags{});
}

}  // namespace qm::shell
