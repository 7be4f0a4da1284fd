#include "shell/gtk_invoke_channel.h"

#include "config/application_context.h"
#include "shell/page_api_script.h"

#include <string>

namespace qm::shell {
namespace {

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

}  // namespace

InvokeChannel::~InvokeChannel() {
    for (WebKitScriptMessageReply* reply : unanswered_) webkit_script_message_reply_unref(reply);
}

void InvokeChannel::attach(WebKitUserContentManager* content, WebKitWebView* const* view) {
    view_ = view;
    const std::string handler(kInvokeHandlerName);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(), nullptr);
    g_signal_connect(content, ("script-message-with-reply-received::" + handler).c_str(),
                     G_CALLBACK(&InvokeChannel::on_invoke), this);
}

gboolean InvokeChannel::on_invoke(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                  gpointer self) {
    auto* channel = static_cast<InvokeChannel*>(self);
    bridge::IncomingCall call;
    if (jsc_value_is_object(message)) {
        call.command = take_string(message, "command");
        call.args_json = take_string(message, "args");
        call.invoke_key = take_string(message, "key");
    }
    WebKitWebView* view = channel->view_ ? *channel->view_ : nullptr;
    const char* page_uri = view ? webkit_web_view_get_uri(view) : nullptr;
    call.page_url = page_uri ? page_uri : "";
    call.window_label = std::string(config::kMainWindowLabel);
    call.webview_label = std::string(config::kMainWindowLabel);

    JSCContext* js = jsc_value_get_context(message);
    bool answered = false;
    const bool delivered = channel->bridge_.handle(call, [&](bridge::Answer answer) {
        // The answer is already the envelope's text; JSC takes its one copy of it.
        const std::string& text = answer.envelope();
        GBytes* bytes = g_bytes_new_static(text.data(), text.size());
        JSCValue* value = jsc_value_new_string_from_bytes(js, bytes);
        g_bytes_unref(bytes);
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
        answered = true;
    });
    if (!delivered || !answered) {
        // A dropped call gets no answer at all: the reply is kept, unsettled,
        // for the life of the shell.
        channel->unanswered_.push_back(webkit_script_message_reply_ref(reply));
    }
    return TRUE;
}

}  // namespace qm::shell
