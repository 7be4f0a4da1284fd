#include "shell/gtk_paint_signal.h"

#include "config/page_api_script.h"

#include <string>

namespace qm::shell {

// One page's question: its reply, and the script context the answer is made in.
struct PaintSignal::Waiting {
    WebKitScriptMessageReply* reply;
    JSCContext* js;

    Waiting(WebKitScriptMessageReply* r, JSCContext* c)
        : reply(webkit_script_message_reply_ref(r)), js(JSC_CONTEXT(g_object_ref(c))) {}
    ~Waiting() {
        // A reply released unanswered settles the page's promise with undefined.
        webkit_script_message_reply_unref(reply);
        g_object_unref(js);
    }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
};

PaintSignal::PaintSignal() = default;

PaintSignal::~PaintSignal() {
    if (clock_) {
        g_signal_handler_disconnect(clock_, after_paint_);
        g_object_unref(clock_);
    }
}

void PaintSignal::attach(WebKitUserContentManager* content) {
    const std::string handler(config::kPaintHandlerName);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(), nullptr);
    g_signal_connect(content, ("script-message-with-reply-received::" + handler).c_str(),
                     G_CALLBACK(&PaintSignal::on_message), this);
}

void PaintSignal::follow(WebKitWebView* view) {
    g_signal_connect_after(view, "draw", G_CALLBACK(&PaintSignal::on_draw), this);
}

gboolean PaintSignal::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                 gpointer self) {
    try {
        static_cast<PaintSignal*>(self)->asked_.push_back(
            std::make_unique<Waiting>(reply, jsc_value_get_context(message)));
    } catch (...) {
        // Unkept, the reply is released, and the page's promise settles at once.
    }
    return TRUE;
}

gboolean PaintSignal::on_draw(GtkWidget* view, cairo_t*, gpointer self) {
    auto* signal = static_cast<PaintSignal*>(self);
    if (signal->asked_.empty()) return FALSE;
    try {
        signal->drawing_.reserve(signal->drawing_.size() + signal->asked_.size());
    } catch (...) {
        signal->answer(signal->asked_);  // no room to wait: answered now, as the drawing ends
        return FALSE;
    }
    for (auto& waiting : signal->asked_) signal->drawing_.push_back(std::move(waiting));
    signal->asked_.clear();
    GdkFrameClock* clock = gtk_widget_get_frame_clock(view);
    if (!signal->clock_ && clock) {
        signal->clock_ = GDK_FRAME_CLOCK(g_object_ref(clock));
        signal->after_paint_ = g_signal_connect(clock, "after-paint", G_CALLBACK(&PaintSignal::on_after_paint), self);
    }
    return FALSE;
}

void PaintSignal::on_after_paint(GdkFrameClock* clock, gpointer self) {
    auto* signal = static_cast<PaintSignal*>(self);
    g_signal_handler_disconnect(clock, signal->after_paint_);
    g_object_unref(signal->clock_);
    signal->clock_ = nullptr;
    // The paint is written to the window; the answer waits until the display
    // server has carried it out.
    gdk_display_sync(gdk_display_get_default());
    signal->answer(signal->drawing_);
}

void PaintSignal::answer(WaitingList& list) noexcept {
    WaitingList done;
    done.swap(list);
    for (auto& waiting : done) {
        JSCValue* value = jsc_value_new_boolean(waiting->js, TRUE);
        webkit_script_message_reply_return_value(waiting->reply, value);
        g_object_unref(value);
    }
}

}  // namespace qm::shell
