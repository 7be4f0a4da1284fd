#include "shell/gtk_downloads.h"

#include "bridge/invoke_bridge.h"
#include "config/page_api_script.h"
#include "downloads/download_folder.h"
#include "downloads/download_names.h"
#include "downloads/download_outcomes.h"
#include "shell/contained_callback.h"
#include "shell/jsc_values.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace qm::shell {

// What the downloads of the run share: the key, the downloads that run, and
// what is known of those that no longer do.
struct PageDownloads::State {
    std::string invoke_key;
    downloads::DownloadOutcomes outcomes;
    std::map<std::string, WebKitDownload*> running;  // by address, from their start to their end
    unsigned held_starts = 0;                        // downloads still to hold back
    std::vector<WebKitDownload*> held;               // held back, each with a reference
    std::set<WebKitDownload*> unended;               // followed and not ended yet
    std::function<void()> after_the_last;            // once the window has gone: called when none is left
    guint wait_over = 0;                             // the source that stops what is left
    std::chrono::milliseconds wait{};                // how long the end of the program waits for them
};

namespace {

namespace fs = std::filesystem;
using State = PageDownloads::State;

constexpr const char* kWatchKey = "quillmoor-download-watch";
// The cause of a download that the page gave up on while it ran.
constexpr const char* kStopped = "the host stopped it, and saved nothing of it";

GVariant* utf8_variant(const char* text, gssize length = -1) {
    gchar* valid = g_utf8_make_valid(text, length);
    return g_variant_new_take_string(valid);
}

// A page's end request, answered once the download has an end; one released
// unanswered is settled by WebKit, which the page script takes as no answer.
class EndRequest {
public:
    EndRequest(WebKitScriptMessageReply* reply, JSCContext* js)
        : reply_(webkit_script_message_reply_ref(reply)), js_(JSC_CONTEXT(g_object_ref(js))) {}
    ~EndRequest() { release(); }
    EndRequest(EndRequest&& other) noexcept
        : reply_(std::exchange(other.reply_, nullptr)), js_(std::exchange(other.js_, nullptr)) {}
    EndRequest(const EndRequest&) = delete;
    EndRequest& operator=(const EndRequest&) = delete;
    EndRequest& operator=(EndRequest&&) = delete;

    // Answers [state, cause].
    void answer(const downloads::DownloadEnd& end) noexcept {
        if (!reply_) return;
        const std::string_view state = end.finished ? config::kDownloadFinished : config::kDownloadFailed;
        gchar* state_text = g_strndup(state.data(), state.size());
        gchar* cause = g_utf8_make_valid(end.cause.c_str(), static_cast<gssize>(end.cause.size()));
        JSCValue* value = jsc_value_new_array(js_, G_TYPE_STRING, state_text, G_TYPE_STRING, cause, G_TYPE_NONE);
        g_free(state_text);
        g_free(cause);
        webkit_script_message_reply_return_value(reply_, value);
        g_object_unref(value);
        release();
    }

    void fail(const std::string& cause) noexcept {
        if (!reply_) return;
        webkit_script_message_reply_return_error_message(reply_, cause.c_str());
        release();
    }

private:
    void release() noexcept {
        if (reply_) webkit_script_message_reply_unref(reply_);
        if (js_) g_object_unref(js_);
        reply_ = nullptr;
        js_ = nullptr;
    }

    WebKitScriptMessageReply* reply_;
    JSCContext* js_;
};

// What the shell keeps of one download until it ends; owned by the download.
struct DownloadWatch {
    std::shared_ptr<State> state;
    WebKitDownload* download = nullptr;  // the owner
    std::string url;
    std::optional<downloads::DownloadReservation> reservation;  // its place in the download folder, once chosen
    std::string failure;  // the first cause of failure, if any
    bool ended = false;   // the page has been told its end
    bool held = false;    // held back from starting
    std::optional<std::string> asked_name;  // the name suggested while it was held back
    std::vector<EndRequest> end_requests;   // the page's, answered at the end

    ~DownloadWatch() {
        stop_running();
        forget();
    }

    void stop_running() noexcept {
        if (auto at = state->running.find(url); at != state->running.end() && at->second == download)
            state->running.erase(at);
    }

    // It no longer counts as a download that the end of the program waits for.
    void forget() noexcept;
};

// Once the window has gone and no download is left, the program may end.
void end_if_none_is_left(State& state) noexcept {
    if (!state.after_the_last || !state.unended.empty()) return;
    if (state.wait_over) g_source_remove(state.wait_over);
    state.wait_over = 0;
    const std::function<void()> done = std::move(state.after_the_last);
    state.after_the_last = nullptr;
    contain_callback(
        "the end after the last download", [&] { done(); },
        [](const std::string& cause) { g_warning("the program cannot end after its last download: %s", cause.c_str()); });
}

void DownloadWatch::forget() noexcept {
    state->unended.erase(download);
    end_if_none_is_left(*state);
}

DownloadWatch* watch_of(WebKitDownload* download) {
    return static_cast<DownloadWatch*>(g_object_get_data(G_OBJECT(download), kWatchKey));
}

fs::path download_folder() {
    if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return dir;
    return fs::path(g_get_home_dir()) / "Downloads";
}

const char* request_url(WebKitDownload* download) {
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    return uri ? uri : "";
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
    tell_page(download, watch.state->invoke_key, watch.url.c_str(), state, cause);
}

// Writes `note` to the console of the page that started the download, or,
// with the page gone, to standard error. Made of GLib calls only.
void tell_console(WebKitDownload* download, const std::string& note) noexcept {
    WebKitWebView* view = webkit_download_get_web_view(download);
    if (!view) {
        g_warning("%s", note.c_str());
        return;
    }
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&args, "{sv}", "note", utf8_variant(note.c_str(), static_cast<gssize>(note.size())));
    static constexpr char kWarn[] = "console.warn(note);";
    webkit_web_view_call_async_javascript_function(view, kWarn, sizeof kWarn - 1, g_variant_builder_end(&args),
                                                   nullptr, nullptr, nullptr, nullptr, nullptr);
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

// Stops a running download that the page or the end of the program gives
// up on: its unfinished file goes at once, and it ends once WebKit reports
// it failed. Nothing of it lands, should its last bytes come first.
void stop(WebKitDownload* download, DownloadWatch& watch, const std::string& cause) noexcept {
    cancel_with(download, watch, cause);
    remove_unfinished(watch);
}

// Tells the page how the download ended, answers its end requests, and keeps
// the end for a request still to come.
void end_with(WebKitDownload* download, DownloadWatch& watch, const downloads::DownloadEnd& end) noexcept {
    watch.ended = true;
    watch.stop_running();
    tell_page(download, watch, end.finished ? config::kDownloadFinished : config::kDownloadFailed, end.cause.c_str());
    for (EndRequest& request : watch.end_requests) request.answer(end);
    contain_callback(
        "keeping a download's end", [&] { watch.state->outcomes.ended(watch.url, end); },
        [&](const std::string& cause) { g_warning("the end of %s is not kept: %s", watch.url.c_str(), cause.c_str()); });
    watch.forget();
}

void end_failed(WebKitDownload* download, DownloadWatch& watch, const std::string& cause) noexcept {
    contain_callback(
        "a download's failure", [&] { end_with(download, watch, {false, cause}); },
        [&](const std::string&) { end_with(download, watch, {}); });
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
void decide_destination(WebKitDownload* download, DownloadWatch& watch, const char* suggested) noexcept {
    contain_callback(
        "choosing a download's file",
        [&] {
            const fs::path folder = download_folder();
            downloads::make_download_folder(folder);
            watch.reservation =
                downloads::reserve_download(folder, downloads::safe_download_name(suggested ? suggested : ""));
            const fs::path unfinished = watch.reservation->unfinished_path();
            gchar* uri = g_filename_to_uri(unfinished.c_str(), nullptr, nullptr);
            if (!uri) throw std::runtime_error("cannot write " + unfinished.string() + " as an address");
            webkit_download_set_allow_overwrite(download, TRUE);  // the reserved empty file
            webkit_download_set_destination(download, uri);
            g_free(uri);
        },
        [&](const std::string& cause) { cancel_with(download, watch, cause); });
}

// A held-back download waits for its destination until it starts; one
// being stopped gets none.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto* watch = static_cast<DownloadWatch*>(data);
    if (!watch->failure.empty()) return TRUE;
    if (!watch->held) {
        decide_destination(download, *watch, suggested);
        return TRUE;
    }
    contain_callback(
        "holding a download's destination", [&] { watch->asked_name = suggested ? suggested : ""; },
        [&](const std::string& cause) { cancel_with(download, *watch, cause); });
    return TRUE;
}

void on_failed(WebKitDownload* download, GError* error, gpointer data) {
    auto* watch = static_cast<DownloadWatch*>(data);
    contain_callback(
        "a failed download",
        [&] {
            if (watch->ended) return;
            remove_unfinished(*watch);  // before the check for room
            const std::string cause = watch->failure.empty() ? cause_of_failure(download, *watch, error) : watch->failure;
            end_failed(download, *watch, cause);
        },
        [&](const std::string& cause) {
            if (!watch->ended) end_failed(download, *watch, cause);
        });
}

// Only the whole file takes its final name, and only then is the page told.
// A whole file whose rename fails stays under its unfinished name; an
// unfinished name that stays beside the final one is named. A download that
// the host stopped ends failed, although WebKit had its bytes written first.
void on_finished(WebKitDownload* download, gpointer data) {
    auto* watch = static_cast<DownloadWatch*>(data);
    contain_callback(
        "a finished download",
        [&] {
            if (watch->ended) return;
            if (!watch->failure.empty()) {
                remove_unfinished(*watch);
                return end_failed(download, *watch, watch->failure);
            }
            if (watch->reservation) {
                const downloads::FinishedDownload finished = downloads::finish_download(*watch->reservation);
                if (finished.left_behind) tell_console(download, *finished.left_behind);
            }
            end_with(download, *watch, {true, {}});
        },
        [&](const std::string& cause) {
            if (!watch->ended) end_failed(download, *watch, cause);
        });
}

// A download starts as far as the page goes: it is told, unless it gave up
// on the download already, which is then stopped.
void begin(WebKitDownload* download, DownloadWatch& watch) {
    watch.held = false;
    if (!watch.state->outcomes.may_start(watch.url)) {
        cancel_with(download, watch, "the page gave up on it before it started");
        return;
    }
    watch.state->running[watch.url] = download;
    tell_page(download, watch, config::kDownloadStarted);
    if (watch.asked_name) {
        const std::string name = std::move(*watch.asked_name);
        watch.asked_name.reset();
        decide_destination(download, watch, name.c_str());
    }
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    const std::shared_ptr<State>& state = *static_cast<std::shared_ptr<State>*>(data);
    DownloadWatch* watch = nullptr;
    contain_callback(
        "a download's start",
        [&] {
            auto made = std::make_unique<DownloadWatch>();
            made->state = state;
            made->download = download;
            made->url = request_url(download);
            watch = made.release();
            state->unended.insert(download);
            g_object_set_data_full(G_OBJECT(download), kWatchKey, watch,
                                   [](gpointer w) { delete static_cast<DownloadWatch*>(w); });
            g_signal_connect(download, "decide-destination", G_CALLBACK(&on_decide_destination), watch);
            g_signal_connect(download, "failed", G_CALLBACK(&on_failed), watch);
            g_signal_connect(download, "finished", G_CALLBACK(&on_finished), watch);
            if (state->held_starts > 0) {
                state->held.reserve(state->held.size() + 1);
                --state->held_starts;
                watch->held = true;
                state->held.push_back(WEBKIT_DOWNLOAD(g_object_ref(download)));
                return;
            }
            begin(download, *watch);
        },
        [&](const std::string& cause) {
            if (watch) return cancel_with(download, *watch, cause);
            // Not followed, the download would run unchecked.
            webkit_download_cancel(download);
            tell_page(download, state->invoke_key, request_url(download), config::kDownloadFailed, cause.c_str());
        });
}

// The held-back downloads start, late for the page.
void release_held(State& state) noexcept {
    std::vector<WebKitDownload*> held;
    held.swap(state.held);
    for (WebKitDownload* download : held) {
        if (DownloadWatch* watch = watch_of(download); watch && !watch->ended) {
            contain_callback(
                "a held-back download's start", [&] { begin(download, *watch); },
                [&](const std::string& cause) { cancel_with(download, *watch, cause); });
        }
        g_object_unref(download);
    }
}

// The page gives up waiting for the download of `url` to start.
gboolean on_end_request(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
    const std::shared_ptr<State>& state = *static_cast<std::shared_ptr<State>*>(data);
    std::optional<EndRequest> request;
    contain_callback(
        "a page's end of a download",
        [&] {
            // A request without this run's key is ignored.
            if (!jsc_value_is_object(message) || !bridge::keys_equal(take_string(message, "key"), state->invoke_key))
                return;
            const std::string url = take_string(message, "url");
            request.emplace(reply, jsc_value_get_context(message));
            if (auto running = state->running.find(url); running != state->running.end()) {
                WebKitDownload* download = running->second;
                DownloadWatch* watch = watch_of(download);
                watch->end_requests.push_back(std::move(*request));
                request.reset();
                stop(download, *watch, kStopped);
                return;
            }
            const downloads::DownloadEnd end = state->outcomes.give_up(url);
            release_held(*state);
            request->answer(end);
        },
        [&](const std::string& cause) {
            if (request) request->fail(cause);
        });
    return TRUE;
}

// The wait for the downloads after the window has gone is over: what is left
// is stopped as failed, and the program may end.
gboolean on_wait_over(gpointer data) {
    State& state = **static_cast<std::shared_ptr<State>*>(data);
    state.wait_over = 0;
    const std::vector<WebKitDownload*> left(state.unended.begin(), state.unended.end());
    for (WebKitDownload* download : left) {
        DownloadWatch* watch = watch_of(download);
        if (!watch || watch->ended) continue;
        gchar* seconds = g_strdup_printf("%g", static_cast<double>(state.wait.count()) / 1000);
        const std::string cause = std::string("it had not ended ") + seconds + " s after the window closed";
        g_free(seconds);
        g_warning("the download of %s is stopped: %s", watch->url.c_str(), cause.c_str());
        stop(download, *watch, cause);
        end_failed(download, *watch, cause);
    }
    return G_SOURCE_REMOVE;
}

// Signal data: the state, kept as long as the signal's object.
gpointer shared(const std::shared_ptr<State>& state) { return new std::shared_ptr<State>(state); }
void release_shared(gpointer data, GClosure*) { delete static_cast<std::shared_ptr<State>*>(data); }

}  // namespace

PageDownloads::PageDownloads(std::string invoke_key, unsigned held_starts)
    : state_(std::make_shared<State>()) {
    state_->invoke_key = std::move(invoke_key);
    state_->held_starts = held_starts;
}

PageDownloads::~PageDownloads() = default;

void PageDownloads::attach(WebKitWebContext* context) {
    g_signal_connect_data(context, "download-started", G_CALLBACK(&on_download_started), shared(state_),
                          &release_shared, GConnectFlags{});
}

void PageDownloads::after_the_last(std::function<void()> done, std::chrono::milliseconds limit) {
    state_->after_the_last = std::move(done);
    state_->wait = limit;
    // The page that would give up on a held-back download has gone.
    for (WebKitDownload* download : state_->held) {
        if (DownloadWatch* watch = watch_of(download); watch && !watch->ended)
            cancel_with(download, *watch, "the window closed before it started");
    }
    if (!state_->unended.empty() && !state_->wait_over) {
        state_->wait_over = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(limit.count()), &on_wait_over,
                                               shared(state_),
                                               [](gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); });
    }
    end_if_none_is_left(*state_);
}

void PageDownloads::attach(WebKitUserContentManager* content) {
    const std::string handler(config::kDownloadEndHandlerName);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(), nullptr);
    g_signal_connect_data(content, ("script-message-with-reply-received::" + handler).c_str(),
                          G_CALLBACK(&on_end_request), shared(state_), &release_shared, GConnectFlags{});
}

}  // namespace qm::shell
