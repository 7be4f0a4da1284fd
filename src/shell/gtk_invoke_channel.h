#pragma once

#include "bridge/invoke_bridge.h"

#include <webkit2/webkit2.h>

#include <vector>

namespace qm::shell {

// The page's end of the command bridge: the script message handler that takes
// each posted call, passes it through the bridge and settles its reply with
// the answer's JSON envelope. A call the bridge drops gets no answer at all.
class InvokeChannel {
public:
    // `bridge` and the channel outlive `content`'s messages.
    explicit InvokeChannel(bridge::InvokeBridge& bridge) : bridge_(bridge) {}
    ~InvokeChannel();
    InvokeChannel(const InvokeChannel&) = delete;
    InvokeChannel& operator=(const InvokeChannel&) = delete;

    // Registers the handler on `content`; `view` is asked for the page address of each call.
    void attach(WebKitUserContentManager* content, WebKitWebView* const* view);

private:
    static gboolean on_invoke(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                              gpointer self);

    bridge::InvokeBridge& bridge_;
    WebKitWebView* const* view_ = nullptr;
    std::vector<WebKitScriptMessageReply*> unanswered_;
};

}  // namespace qm::shell
