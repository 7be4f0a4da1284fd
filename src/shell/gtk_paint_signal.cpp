/*
 * Answers a page's question of whether its change has been painted. A message on the paint handler
 * holds its reply in asked_. The view's next draw moves that reply into drawing_ and hooks the
 * frame clock's after-paint, where the display is synced and the reply is answered true. A newer
 * question answers any reply it replaces false. When no draw comes within kUnpaintedMs, a redraw
 * is queued. A caught exception settles both held replies with an error that carries the cause.
 */
#include "shell/gtk_paint_signal.h"

#include "config/page_api_script.h"
#include "library/exception_cause.h"

#include <string>

namespace qm::shell {

void PaintSignal::Question::hold(WebKitScriptMessageReply* reply, JSCContext* js) noexcept {
    // A reply already held is settled false before it is replaced, so no reply is left unsettled.
    answer(false);
    reply_ = webkit_script_message_reply_ref(reply);
    js_ = JSC_CONTEXT(g_object_ref(js));
}

void PaintSignal::Question::take(Question& other) noexcept {
    // Taking from itself, or from an empty question, changes nothing.
    if (&other == this || !other.held()) return;
    answer(false);
    reply_ = other.reply_;
    js_ = other.js_;
    other.reply_ = nullptr;
    other.js_ = nullptr;
}

void PaintSignal::Question::answer(bool painted) noexcept {
    // Once a reply is released, later answers and failures do nothing.
    if (!held()) return;
    JSCValue* value = jsc_value_new_boolean(js_, painted);
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
    release();
}

void PaintSignal::Question::fail(const char* cause) noexcept {
    if (!held()) return;
    webkit_script_message_reply_return_error_message(reply_, cause);
    release();
}

void PaintSignal::Question::release() noexcept {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(js_);
    reply_ = nullptr;
    js_ = nullptr;
}

// The timer and the after-paint handler both carry this pointer, so both are removed before it
// goes.
PaintSignal::~PaintSignal() {
    stop_waiting_for_paint();
    stop_waiting_for_question();
    if (view_) g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
}

void PaintSignal::attach(WebKitUserContentManager* content) {
    const std::string handler(config::kPaintHandlerName);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(), nullptr);
    g_signal_connect(content, ("script-message-with-reply-received::" + handler).c_str(),
                     G_CALLBACK(&PaintSignal::on_message), this);
}

void PaintSignal::follow(WebKitWebView* view) {
    if (view_) g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
    view_ = GTK_WIDGET(view);
    g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
    // Connected after the view's own handler, so that it runs once the view has drawn.
    g_signal_connect_after(view, "draw", G_CALLBACK(&PaintSignal::on_draw), this);
}

// The callbacks below call only C functions and what is marked noexcept; the
// guards keep it so should that change: the questions are ended with the
// cause, and the window goes on.
void PaintSignal::fail_all() noexcept {
    const std::string cause = library::current_exception_cause();
    asked_.fail(cause.c_str());
    drawing_.fail(cause.c_str());
}

gboolean PaintSignal::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                 gpointer self) {
    auto* signal = static_cast<PaintSignal*>(self);
    try {
        signal->asked_.hold(reply, jsc_value_get_context(message));
        // Timed from this post: the change it asks about may still be on its way.
        signal->stop_waiting_for_question();
        // The source id is kept so that a draw or a later question can cancel the timer.
        signal->unpainted_ = g_timeout_add(kUnpaintedMs, &PaintSignal::on_unpainted, signal);
    } catch (...) {
        signal->fail_all();
    }
    return TRUE;
}

gboolean PaintSignal::on_draw(GtkWidget* view, cairo_t*, gpointer self) {
    auto* signal = static_cast<PaintSignal*>(self);
    // A draw with no question held is ignored; FALSE lets drawing go on as usual.
    if (!signal->asked_.held()) return FALSE;
    try {
        signal->stop_waiting_for_question();
        signal->drawing_.take(signal->asked_);
        GdkFrameClock* clock = gtk_widget_get_frame_clock(view);
        // A non-null clock_ means after-paint is already hooked, and the moved question is
        // answered by that same paint.
        if (!signal->clock_ && clock) {
            signal->clock_ = GDK_FRAME_CLOCK(g_object_ref(clock));
            signal->after_paint_ =
                g_signal_connect(clock, "after-paint", G_CALLBACK(&PaintSignal::on_after_paint), self);
        }
    } catch (...) {
        signal->fail_all();
    }
    return FALSE;
}

void PaintSignal::on_after_paint(GdkFrameClock*, gpointer self) {
    auto* signal = static_cast<PaintSignal*>(self);
    try {
        // Unhooked first, so that each hook answers after one paint only.
        signal->stop_waiting_for_paint();
        // The paint is written to the window; the answer waits until the display
        // server has carried it out.
        gdk_display_sync(gdk_display_get_default());
        signal->drawing_.answer(true);
    } catch (...) {
        signal->fail_all();
    }
}

gboolean PaintSignal::on_unpainted(gpointer self) {
    auto* signal = static_cast<PaintSignal*>(self);
    // Returning G_SOURCE_REMOVE ends the source, so its id is cleared here, and
    // stop_waiting_for_question then leaves it alone.
    signal->unpainted_ = 0;
    // A window that is not shown paints nothing: the question waits for it.
    if (signal->view_) gtk_widget_queue_draw(signal->view_);
    return G_SOURCE_REMOVE;
}

void PaintSignal::stop_waiting_for_question() noexcept {
    if (!unpainted_) return;
    g_source_remove(unpainted_);
    unpainted_ = 0;
}

void PaintSignal::stop_waiting_for_paint() noexcept {
    if (!clock_) return;
    g_signal_handler_disconnect(clock_, after_paint_);
    g_object_unref(clock_);
    clock_ = nullptr;
}

}  // namespace qm::shell
