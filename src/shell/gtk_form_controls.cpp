/*
 * Adds one user-level style sheet, injected into every frame, to a content manager. The manager
 * keeps its own reference to the sheet, so the local one is dropped as soon as the sheet is added.
 */
#include "shell/gtk_form_controls.h"

namespace qm::shell {

void add_form_control_style(WebKitUserContentManager* content) {
    static constexpr char sheet[] = R"CSS(
/* WebKit fills an unticked checkbox with the contrast colour of its accent:
   a light accent, the page's own (accent-color: white) or the desktop
   theme's, gives a black box. Unticked, the box takes a dark accent, and so
   the light box of other engines; ticked, it keeps the page's or the theme's. */
input[type="checkbox"]:not(:checked):not(:indeterminate) { accent-color: #3584e4 !important; }
/* The unfilled part of a light range track is a dark tint, which vanishes
   on a dark ground; the dark scheme's track is a light tint. */
input[type="range"] { color-scheme: dark; }
)CSS";
    WebKitUserStyleSheet* style = webkit_user_style_sheet_new(
        sheet, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(content, style);
    webkit_user_style_sheet_unref(style);
}

}  // namespace qm::shell
