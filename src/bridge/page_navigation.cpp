/*
 * Sorts a navigation address into load, download or refuse, applying the own-page test to the
 * address and to a blob's inner address.
 */
#include "bridge/page_navigation.h"

#include "bridge/invoke_bridge.h"

namespace qm::bridge {

NavigationVerdict navigation_verdict(std::string_view url) {
    if (is_own_page(url)) return NavigationVerdict::Load;
    constexpr std::string_view blob = "blob:";
    if (url.starts_with(blob) && is_own_page(url.substr(blob.size()))) return NavigationVerdict::Download;
    return NavigationVerdict::Refuse;
}

}  // namespace qm::bridge
