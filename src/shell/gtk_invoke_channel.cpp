#include "shell/gtk_invoke_channel.h"

#include "bridge/json_text.h"
#include "config/page_api_script.h"
#include "library/exception_cause.h"
#include "shell/jsc_values.h"

#include <charconv>
#include <initializer_list>
#include <optional>
#include <string>

namespace qm::shell {
namespace {

// A JavaScript string of `text` (valid UTF-8); JSC takes its one copy of it.
JSCValue* string_value(JSCContext* js, std::string_view text) {
    GBytes* bytes = g_bytes_new_static(text.data(), text.size());
    JSCValue* value = jsc_value_new_string_from_bytes(js, bytes);
    g_bytes_unref(bytes);
    return value;
}

// A JavaScript array of the given values, which it takes over.
JSCValue* array_value(JSCContext* js, std::initializer_list<JSCValue*> values) {
    GPtrArray* items = g_ptr_array_new_with_free_func(g_object_unref);
    for (JSCValue* value : values) g_ptr_array_add(items, value);
    JSCValue* array = jsc_value_new_array_from_garray(js, items);
    g_ptr_array_unref(items);
    return array;
}

// A piece of a resolved text as the page script takes it: [piece] for the
// last (or only) one, [piece, id] when the page is to ask for more under id.
JSCValue* piece_value(JSCContext* js, const bridge::ReplyPieces::Piece& piece) {
    JSCValue* text = string_value(js, piece.text);
    if (!piece.more) return array_value(js, {text});
    return array_value(js, {text, jsc_value_new_string(js, std::to_string(*piece.more).c_str())});
}

std::optional<std::uint64_t> piece_id(const std::string& text) {
    std::uint64_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return id;
}

constexpr std::string_view kPiecesReleased = "The host released the answer before the page took all of it.";

}  // namespace

// The reply as the page script takes it: a resolved text as a list of one,
// [text], or, when it is large, as its first piece, [piece, id], with the id
// under which the page asks for the next; any other answer as its envelope's
// text, in ASCII, so that the engine keeps and copies it one byte per character.
JSCValue* InvokeChannel::reply_value(JSCContext* js, bridge::Answer& answer, std::uint64_t page) {
    if (answer.form() == bridge::Answer::Form::Text) {
        if (!bridge::ReplyPieces::needs_pieces(answer.payload()))
            return piece_value(js, {answer.payload(), std::nullopt});
        // A page gone while its call waited would never take the text.
        if (page != page_) return string_value(js, bridge::Answer::rejected(kPiecesReleased).payload());
        return piece_value(js, pieces_.hold(answer.release_payload()));
    }
    std::string ascii;
    if (bridge::append_ascii_json(ascii, answer.payload())) return string_value(js, ascii);
    return string_value(js, answer.payload());
}

void InvokeChannel::send_piece(JSCContext* js, const std::string& id, WebKitScriptMessageReply* reply) {
    const auto held = piece_id(id);
    const auto piece = held ? pieces_.next(*held) : std::nullopt;
    JSCValue* value = piece ? piece_value(js, *piece) : string_value(js, bridge::Answer::rejected(kPiecesReleased).payload());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
}

InvokeChannel::InvokeChannel(bridge::InvokeBridge& bridge)
    : bridge_(bridge), queue_([this](PendingCall& pending) { run(pending); }) {}

InvokeChannel::~InvokeChannel() { stop_following(); }

void InvokeChannel::follow_pages(WebKitWebView* view) {
    if (!view || view == followed_) return;
    if (followed_) {
        stop_following();
        page_gone();
    }
    followed_ = view;
    load_handler_ = g_signal_connect(view, "load-changed", G_CALLBACK(&InvokeChannel::on_load_changed), this);
    crash_handler_ = g_signal_connect(view, "web-process-terminated", G_CALLBACK(&InvokeChannel::on_page_crashed), this);
    g_object_weak_ref(G_OBJECT(view), &InvokeChannel::on_view_gone, this);
}

void InvokeChannel::stop_following() {
    if (!followed_) return;
    g_signal_handler_disconnect(followed_, load_handler_);
    g_signal_handler_disconnect(followed_, crash_handler_);
    g_object_weak_unref(G_OBJECT(followed_), &InvokeChannel::on_view_gone, this);
    followed_ = nullptr;
}

void InvokeChannel::page_gone() {
    ++page_;
    pieces_.release_all();
}

// Once a new page is committed the one before it can take nothing more.
void InvokeChannel::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<InvokeChannel*>(self)->page_gone();
}

void InvokeChannel::on_page_crashed(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
    static_cast<InvokeChannel*>(self)->page_gone();
}

void InvokeChannel::on_view_gone(gpointer self, GObject*) {
    auto* channel = static_cast<InvokeChannel*>(self);
    channel->followed_ = nullptr;
    channel->page_gone();
}

void InvokeChannel::attach(WebKitUserContentManager* content, WebKitWebView* const* view, std::string label) {
    view_ = view;
    label_ = std::move(label);
    const std::string handler(config::kInvokeHandlerName);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(), nullptr);
    g_signal_connect(content, ("script-message-with-reply-received::" + handler).c_str(),
                     G_CALLBACK(&InvokeChannel::on_invoke), this);
}

gboolean InvokeChannel::on_invoke(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                  gpointer self) {
    auto* channel = static_cast<InvokeChannel*>(self);
    bool accepted = false;
    try {
        channel->take(message, reply, accepted);
    } catch (...) {
        // Calls run contained: what fails here came before the call was
        // answered. A forged call gets no answer.
        if (accepted) channel->settle_with_failure(jsc_value_get_context(message), reply);
    }
    return TRUE;
}

void InvokeChannel::take(JSCValue* message, WebKitScriptMessageReply* reply, bool& accepted) {
    PendingCall pending{{}, nullptr, Reply(webkit_script_message_reply_ref(reply))};
    bridge::IncomingCall& call = pending.call;
    if (jsc_value_is_object(message)) {
        call.command = take_string(message, "command");
        call.args_json = take_string(message, "args");
        call.invoke_key = take_string(message, "key");
    }
    // A forged call never waits in the queue: a flood of them while a command
    // runs would otherwise pile up there.
    if (!bridge_.accepts_key(call.invoke_key)) {
        hold_unanswered(std::move(pending.reply));
        return;
    }
    accepted = true;
    // The next piece of an answer already given does not wait for the calls behind it.
    if (const std::string more = take_string(message, "more"); !more.empty()) {
        send_piece(jsc_value_get_context(message), more, reply);
        return;
    }
    WebKitWebView* view = view_ ? *view_ : nullptr;
    follow_pages(view);
    pending.page = page_;
    const char* page_uri = view ? webkit_web_view_get_uri(view) : nullptr;
    call.page_url = page_uri ? page_uri : "";
    call.window_label = label_;
    call.webview_label = label_;
    pending.js.reset(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))));
    queue_.submit(std::move(pending));
}

void InvokeChannel::run(PendingCall& pending) noexcept {
    JSCContext* js = pending.js.get();
    WebKitScriptMessageReply* reply = pending.reply.get();
    bool delivered = true;
    bool answered = false;
    try {
        delivered = bridge_.handle(pending.call, [&](bridge::Answer answer) {
            answered = settle(js, reply, std::move(answer), pending.page);
        });
    } catch (...) {
        // The command handler contains the failures of commands; this is the
        // last guard, for what fails around them.
        if (!answered) answered = settle_with_failure(js, reply);
    }
    if (!delivered || !answered) hold_unanswered(std::move(pending.reply));
}

bool InvokeChannel::settle(JSCContext* js, WebKitScriptMessageReply* reply, bridge::Answer answer,
                           std::uint64_t page) noexcept {
    try {
        JSCValue* value = reply_value(js, answer, page);
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
        return true;
    } catch (...) {
        return settle_with_failure(js, reply);
    }
}

bool InvokeChannel::settle_with_failure(JSCContext* js, WebKitScriptMessageReply* reply) noexcept {
    try {
        bridge::Answer answer = bridge::Answer::rejected(library::current_exception_cause());
        JSCValue* value = reply_value(js, answer, page_);
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
        return true;
    } catch (...) {
        return false;
    }
}

// A reply that cannot be held is released: WebKit then settles it unanswered.
void InvokeChannel::hold_unanswered(Reply reply) noexcept {
    try {
        unanswered_.push_back(std::move(reply));
        if (unanswered_.size() > kHeldDroppedReplies) unanswered_.pop_front();
    } catch (...) {
    }
}

}  // namespace qm::shell
