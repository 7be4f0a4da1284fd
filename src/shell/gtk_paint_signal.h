#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <vector>

namespace qm::shell {

// Tells the page when the window has painted. The web view's frames are put
// on the screen by this process: the page's engine hands each one over, and
// the window draws it in its next paint. A page about to hold its thread for
// long (a model's parse) asks, once its change has been handed over, and is
// answered after the next paint that drew the web view, once the display
// server has taken that paint.
class PaintSignal {
public:
    PaintSignal();
    ~PaintSignal();
    PaintSignal(const PaintSignal&) = delete;
    PaintSignal& operator=(const PaintSignal&) = delete;

    // Registers the page's message handler on `content`.
    void attach(WebKitUserContentManager* content);
    // Follows the paints of `view`, whose pages post to the handler.
    void follow(WebKitWebView* view);

private:
    struct Waiting;
    using WaitingList = std::vector<std::unique_ptr<Waiting>>;

    static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                               gpointer self);
    static gboolean on_draw(GtkWidget* view, cairo_t*, gpointer self);
    static void on_after_paint(GdkFrameClock* clock, gpointer self);
    void answer(WaitingList& list) noexcept;

    WaitingList asked_;    // waiting for a paint that draws the web view
    WaitingList drawing_;  // the paint under way draws it: answered once it is done
    GdkFrameClock* clock_ = nullptr;
    gulong after_paint_ = 0;
};

}  // namespace qm::shell
