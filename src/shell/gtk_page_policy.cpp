/*
 * Connects two handlers to a web view. decide-policy settles each navigation by
 * bridge::navigation_verdict and ignores new-window actions, and create returns no view, so no
 * window opens. Response decisions are left to WebKit's default handling.
 */
#include "shell/gtk_page_policy.h"

#include "bridge/page_navigation.h"


namespace qm::shell {
namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // WebKit's own: show or download
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // The only type left is a navigation action, so this cast holds.
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A request without a URI is judged as the empty address.
    switch (bridge::navigation_verdict(uri ? uri : "")) {
        case bridge::NavigationVerdict::Load: webkit_policy_decision_use(decision); break;
        case bridge::NavigationVerdict::Download: webkit_policy_decision_download(decision); break;
        case bridge::NavigationVerdict::Refuse: webkit_policy_decision_ignore(decision); break;
    }
    // TRUE marks the decision as settled, so WebKit's default handler does not run.
    return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

}  // namespace

void keep_view_on_its_page(WebKitWebView* view) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(&on_decide_policy), nullptr);
    g_signal_connect(view, "create", G_CALLBACK(&on_create), nullptr);
}

}  // namespace qm::shell
