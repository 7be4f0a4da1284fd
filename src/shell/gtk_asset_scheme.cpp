/*
 * Answers requests of the asset scheme in three steps: on_asset_request, on the main thread, packs
 * the store and address into an AssetJob owned by a GTask; serve_in_thread builds the response on
 * a worker thread; and on_asset_ready, back on the main thread, finishes the WebKit request with
 * that response or with a failure. The request is referenced for the task's callback and released
 * there. Every callback body runs under contain_callback, so an exception ends the request with
 * its cause instead of crossing into C frames.
 */
#include "shell/gtk_asset_scheme.h"

#include "assets/asset_protocol.h"
#include "shell/contained_callback.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qm::shell {
namespace {

// Shared by the worker and the completion callback: the worker writes response, served and
// failure, and on_asset_ready reads them only after the task has returned.
struct AssetJob {
    const assets::EmbeddedAssetStore* store;
    std::string url;
    assets::AssetResponse response;
    bool served = false;
    std::string failure;  // why it was not, if that could be kept
};

// The web view's load of the address fails with `cause`.
void finish_with_failure(WebKitURISchemeRequest* request, const std::string& cause) {
    // An empty cause, as when no text could be kept, gets a generic message.
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED,
                                        cause.empty() ? "the asset could not be served" : cause.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void answer(WebKitURISchemeRequest* request, assets::AssetResponse& response) {
    const std::string content_type = response.header("Content-Type");
    // The body moves to the heap so that GBytes can hold it without a copy; the free function
    // deletes the vector once the last reference to the bytes is dropped.
    auto* body = new std::vector<std::uint8_t>(std::move(response.body));
    // From here on nothing throws: the request is answered once.
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer v) { delete static_cast<std::vector<std::uint8_t>*>(v); },
                                               body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* reply =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response.status), "OK");
    webkit_uri_scheme_response_set_content_type(reply, content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(reply, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, reply);
    g_object_unref(reply);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

void on_asset_ready(GObject*, GAsyncResult* result, gpointer data) {
    auto* request = static_cast<WebKitURISchemeRequest*>(data);
    auto* job = static_cast<AssetJob*>(g_task_get_task_data(G_TASK(result)));
    contain_callback(
        "answering an asset request",
        [&] {
            // A job whose serving threw ends as a failure with the cause the worker kept.
            if (!job->served) return finish_with_failure(request, job->failure);
            answer(request, job->response);
        },
        [&](const std::string& cause) { finish_with_failure(request, cause); });
    // Drops the reference taken in on_asset_request, after the request has been finished either
    // way.
    g_object_unref(request);
}

void serve_in_thread(GTask*, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<AssetJob*>(data);
    contain_callback(
        "serving an asset",
        [&] {
            // served is set only after serve_asset_request returns, so a throw leaves it false and
            // the settle stores the cause instead.
            job->response = assets::serve_asset_request(*job->store, job->url);
            job->served = true;
        },
        [&](const std::string& cause) { job->failure = cause; });
}

void on_asset_request(WebKitURISchemeRequest* request, gpointer store) {
    contain_callback(
        "an asset request",
        [&] {
            // The address is copied into the job's own string before the worker runs.
            auto job = std::make_unique<AssetJob>(AssetJob{static_cast<const assets::EmbeddedAssetStore*>(store),
                                                           webkit_uri_scheme_request_get_uri(request), {}, false, {}});
            GTask* task = g_task_new(nullptr, nullptr, &on_asset_ready, g_object_ref(request));
            // The unique_ptr owns the job until here, so a throw before this line frees it; from
            // now on the task's free function deletes it.
            g_task_set_task_data(task, job.release(), [](gpointer j) { delete static_cast<AssetJob*>(j); });
            g_task_run_in_thread(task, &serve_in_thread);
            // g_task_run_in_thread holds its own reference while running, so dropping this one
            // does not end the task.
            g_object_unref(task);
        },
        [&](const std::string& cause) { finish_with_failure(request, cause); });
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const assets::EmbeddedAssetStore& store) {
    const std::string scheme(assets::kAssetScheme);
    // The store is cast non-const only to pass through gpointer, and the handler casts it back to
    // const; no destroy function is given, as the store is not owned here.
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), &on_asset_request,
                                           const_cast<assets::EmbeddedAssetStore*>(&store), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace qm::shell
