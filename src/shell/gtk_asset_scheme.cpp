#include "shell/gtk_asset_scheme.h"

#include "assets/asset_protocol.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qm::shell {
namespace {

struct AssetJob {
    const assets::EmbeddedAssetStore* store;
    std::string url;
    assets::AssetResponse response;
};

void on_asset_ready(GObject*, GAsyncResult* result, gpointer data) {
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

void on_asset_request(WebKitURISchemeRequest* request, gpointer store) {
    GTask* task = g_task_new(nullptr, nullptr, &on_asset_ready, g_object_ref(request));
    g_task_set_task_data(task,
                         new AssetJob{static_cast<const assets::EmbeddedAssetStore*>(store),
                                      webkit_uri_scheme_request_get_uri(request), {}},
                         [](gpointer job) { delete static_cast<AssetJob*>(job); });
    g_task_run_in_thread(task, [](GTask*, gpointer, gpointer data, GCancellable*) {
        auto* job = static_cast<AssetJob*>(data);
        job->response = assets::serve_asset_request(*job->store, job->url);
    });
    g_object_unref(task);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const assets::EmbeddedAssetStore& store) {
    const std::string scheme(assets::kAssetScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), &on_asset_request,
                                           const_cast<assets::EmbeddedAssetStore*>(&store), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace qm::shell
