/*
 * Records the newest download ends, forgetting the oldest beyond kKept, and the addresses given up
 * before they started; may_start consumes such a refusal.
 */
#include "downloads/download_outcomes.h"

#include <algorithm>
#include <utility>

namespace qm::downloads {

bool DownloadOutcomes::may_start(const std::string& url) { return refused_.erase(url) == 0; }

void DownloadOutcomes::ended(const std::string& url, DownloadEnd end) {
    ends_.push_back({url, std::move(end)});
    if (ends_.size() > kKept) ends_.pop_front();
}

DownloadEnd DownloadOutcomes::give_up(const std::string& url) {
    // Searching from the back finds the newest end when one address ended more than once.
    const auto known = std::find_if(ends_.rbegin(), ends_.rend(), [&](const Outcome& o) { return o.url == url; });
    if (known != ends_.rend()) return known->end;
    refused_.insert(url);
    return {false, kNotStarted};
}

}  // namespace qm::downloads
