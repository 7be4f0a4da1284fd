#pragma once

#include "bridge/call_queue.h"
#include "bridge/invoke_bridge.h"
#include "bridge/reply_pieces.h"

#include <webkit2/webkit2.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace qm::shell {

// The page's end of the command bridge: the script message handler that takes
// each posted call, passes it through the bridge and settles its reply with
// the answer: a resolved text as itself (a large one in pieces that the page
// asks for in turn), any other answer as its JSON envelope. Calls run one at a
// time in the order they arrive. A call the bridge drops gets no answer at all.
// No exception leaves the channel's callbacks: a call that fails before it is
// answered is rejected with the cause.
// Texts that a page has not taken are released when another page replaces it
// or its web view goes.
class InvokeChannel {
public:
    // Replies of dropped calls kept unsettled. WebKit settles a reply that is
    // released unanswered (with undefined), so dropped replies are kept; past
    // this many the oldest is released, which bounds what a flood of forged
    // calls can hold.
    static constexpr std::size_t kHeldDroppedReplies = 1024;

    // `bridge` and the channel outlive `content`'s messages.
    explicit InvokeChannel(bridge::InvokeBridge& bridge);
    ~InvokeChannel();
    InvokeChannel(const InvokeChannel&) = delete;
    InvokeChannel& operator=(const InvokeChannel&) = delete;

    // Registers the handler on `content`; `view` is asked for the page address
    // of each call, `label` names the window and web view that hold the page.
    void attach(WebKitUserContentManager* content, WebKitWebView* const* view, std::string label);

    // The order of the calls taken, for commands that must know whether their
    // call arrived while an earlier one ran.
    const bridge::CallArrivals& arrivals() const { return queue_; }

private:
    struct ReplyUnref {
        void operator()(WebKitScriptMessageReply* reply) const { webkit_script_message_reply_unref(reply); }
    };
    struct ObjectUnref {
        void operator()(gpointer object) const { g_object_unref(object); }
    };
    using Reply = std::unique_ptr<WebKitScriptMessageReply, ReplyUnref>;

    struct PendingCall {
        bridge::IncomingCall call;
        std::unique_ptr<JSCContext, ObjectUnref> js;  // the message's context, for the reply's value
        Reply reply;
        std::uint64_t page = 0;  // the page that made the call, as counted by page_
    };

    static gboolean on_invoke(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                              gpointer self);
    // Takes one message; `accepted` tells whether it carried this run's key.
    void take(JSCValue* message, WebKitScriptMessageReply* reply, bool& accepted);
    void run(PendingCall& pending) noexcept;
    // Settles `reply` with `answer`, or with the rejection of the cause when
    // the answer cannot be made into a reply; false when neither could be sent.
    bool settle(JSCContext* js, WebKitScriptMessageReply* reply, bridge::Answer answer, std::uint64_t page) noexcept;
    // Settles `reply` with the rejection of the exception being handled.
    bool settle_with_failure(JSCContext* js, WebKitScriptMessageReply* reply) noexcept;
    void hold_unanswered(Reply reply) noexcept;
    JSCValue* reply_value(JSCContext* js, bridge::Answer& answer, std::uint64_t page);
    // Answers the page's request for the next piece of the text held under `id`.
    void send_piece(JSCContext* js, const std::string& id, WebKitScriptMessageReply* reply);
    // Follows the pages of `view`, to release what a page leaves untaken.
    void follow_pages(WebKitWebView* view);
    void stop_following();
    void page_gone();
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static void on_page_crashed(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
    static void on_view_gone(gpointer self, GObject* view);

    bridge::InvokeBridge& bridge_;
    WebKitWebView* const* view_ = nullptr;
    std::string label_;
    bridge::CallQueue<PendingCall> queue_;
    std::deque<Reply> unanswered_;
    bridge::ReplyPieces pieces_;
    WebKitWebView* followed_ = nullptr;
    gulong load_handler_ = 0;
    gulong crash_handler_ = 0;
    std::uint64_t page_ = 0;  // pages the view has shown since it was followed
};

}  // namespace qm::shell
