#pragma once

#include <webkit2/webkit2.h>

namespace qm::shell {

// Adds to `content` a user style sheet that mends WebKit's own drawing of
// form controls where it departs from the light default controls of other
// engines, which page styles are written against. It changes no page of
// another engine, and a page's own rules still win where they set the same
// property, except for the unticked checkbox's accent (see the sheet).
void add_form_control_style(WebKitUserContentManager* content);

}  // namespace qm::shell
