#pragma once

#include <webkit2/webkit2.h>

namespace qm::shell {

// Keeps `view` on its page: navigations go by navigation_verdict, and every
// request for a new window is refused.
void keep_view_on_its_page(WebKitWebView* view);

}  // namespace qm::shell
