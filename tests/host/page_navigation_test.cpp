/*
 * Checks navigation_verdict against a table of URLs. Pages of the host's own scheme at localhost
 * load, and blob URLs with that same origin download; every other scheme, host or empty URL is
 * refused.
 */
#include "bridge/page_navigation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::bridge {
namespace {

TEST(PageNavigation, LoadsOnlyTheHostsOwnPagesAndDownloadsItsOwnBlobs) {
    using enum NavigationVerdict;
    struct Case {
        std::string url;
        NavigationVerdict verdict;
    };
    // The near misses are refused too: a host that only begins with localhost, a blob whose origin
    // is null or a web site, and a local file.
    for (const Case& c : std::vector<Case>{
             {"quillmoor://localhost/index.html", Load},
             {"quillmoor://localhost/index.html#top", Load},
             {"quillmoor://localhost", Load},
             {"blob:quillmoor://localhost/3b8aee72-d86e-4804-8150-80dee88631ff", Download},
             {"file:///home/user/models/Knight.glb", Refuse},
             {"http://127.0.0.1:8080/", Refuse},
             {"https://example.com/", Refuse},
             {"data:text/html,<p>x</p>", Refuse},
             {"about:blank", Refuse},
             {"blob:null/3b8aee72", Refuse},
             {"blob:http://example.com/3b8aee72", Refuse},
             {"quillmoor://localhost.example.com/", Refuse},
             {"quillmoor://evil/index.html", Refuse},
             {"", Refuse},
         }) {
        EXPECT_EQ(navigation_verdict(c.url), c.verdict) << c.url;
    }
}

}  // namespace
}  // namespace qm::bridge
