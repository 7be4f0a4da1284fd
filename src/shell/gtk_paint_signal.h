#pragma once

#include <webkit2/webkit2.h>

namespace qm::shell {

// Tells the page when the window has painted. The web view's frames are put
// on the screen by this process: the page's engine hands each one over, and
// the window draws it in its next paint. A page about to hold its thread for
// long (a model's parse) asks, once its change has been handed over, and is
// answered after the next paint that drew the web view, once the display
// server has taken that paint.
//
// The page's change and its question reach this process on their own ways.
// Mostly the question comes first and the change's paint 1-6 ms later, but at
// times the paint comes first (2 of 12 questions, 4-25 ms before), and the
// question would then wait for whatever paints next, which may be nothing.
// So a question that no paint has taken up within kUnpaintedMs of its post
// gets a paint of its own, which draws the change once it has come. On a
// busy machine the change can come hundreds of milliseconds after its
// question: under 24 busy loops the loading overlay's test saw no overlay
// before "Added" in 5 of 9 runs with 200 ms, 0 of 6 with 1 s (and 1 of 6
// with no paint of its own at all). A page that goes on drawing (the
// overlay's turning ring) never waits for it.
//
// The page script sends one post for the questions asked together; the
// window holds only the latest post and the one of the paint under way. A
// post that a later one replaces before a paint is answered false at once
// (not painted yet: the later post answers for it), one painted true.
class PaintSignal {
public:
    PaintSignal() = default;
    ~PaintSignal();
    PaintSignal(const PaintSignal&) = delete;
    PaintSignal& operator=(const PaintSignal&) = delete;

    // Registers the page's message handler on `content`.
    void attach(WebKitUserContentManager* content);
    // Follows the paints of `view`, whose pages post to the handler.
    void follow(WebKitWebView* view);

private:
    static constexpr guint kUnpaintedMs = 1000;

    // One post's reply, and the script context its answer is made in.
    class Question {
    public:
        Question() = default;
        ~Question() { answer(false); }
        Question(const Question&) = delete;
        Question& operator=(const Question&) = delete;

        bool held() const noexcept { return reply_ != nullptr; }
        // Holds `reply`; the question held before is answered false.
        void hold(WebKitScriptMessageReply* reply, JSCContext* js) noexcept;
        // Takes over `other`'s reply; the question held before is answered false.
        void take(Question& other) noexcept;
        // Answers and lets go; nothing happens when nothing is held.
        void answer(bool painted) noexcept;
        void fail(const char* cause) noexcept;

    private:
        void release() noexcept;
        WebKitScriptMessageReply* reply_ = nullptr;
        JSCContext* js_ = nullptr;
    };

    static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                               gpointer self);
    static gboolean on_draw(GtkWidget* view, cairo_t*, gpointer self);
    static void on_after_paint(GdkFrameClock* clock, gpointer self);
    static gboolean on_unpainted(gpointer self);
    void stop_waiting_for_question() noexcept;
    void stop_waiting_for_paint() noexcept;
    // Ends every held question with the cause of the exception being handled.
    void fail_all() noexcept;

    GtkWidget* view_ = nullptr;  // the followed web view, cleared when it goes
    Question asked_;             // waiting for a paint that draws the web view
    Question drawing_;           // the paint under way draws it: answered once it is done
    guint unpainted_ = 0;        // the timer of kUnpaintedMs for `asked_`
    GdkFrameClock* clock_ = nullptr;
    gulong after_paint_ = 0;
};

}  // namespace qm::shell
