#include "shell/gtk_downloads.h"

#include "shell/download_names.h"

#include <exception>
#include <filesystem>

namespace qm::shell {
namespace {

namespace fs = std::filesystem;

fs::path download_folder() {
    if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return dir;
    return fs::path(g_get_home_dir()) / "Downloads";
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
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

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(&on_decide_destination), nullptr);
}

}  // namespace

void save_downloads_to_download_folder(WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(&on_download_started), nullptr);
}

}  // namespace qm::shell
