#pragma once

#include <string_view>

namespace qm::bridge {

enum class NavigationVerdict {
    Load,      // one of the host's own pages
    Download,  // a blob the page made: saved as a download, the page stays
    Refuse,
};

// What the web view does with a navigation to `url`: it loads the host's own
// pages only. A blob of the page's own origin, where an anchor with a
// download attribute leads, becomes a download; every other address (file:,
// http:, data:, about:, a blob of any other origin) is refused, and the page
// stays as it is.
NavigationVerdict navigation_verdict(std::string_view url);

}  // namespace qm::bridge
