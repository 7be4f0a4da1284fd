#include "downloads/download_outcomes.h"

#include <algorithm>
#include <utility>

namespace qm::downloads {

DownloadOutcomes::Outcome* DownloadOutcomes::find(const std::string& url) {
    const auto found = std::find_if(outcomes_.rbegin(), outcomes_.rend(), [&](const Outcome& o) { return o.url == url; });
    return found == outcomes_.rend() ? nullptr : &*found;
}

void DownloadOutcomes::keep(Outcome outcome) {
    outcomes_.push_back(std::move(outcome));
    if (outcomes_.size() > kKept) outcomes_.pop_front();
}

bool DownloadOutcomes::may_start(const std::string& url) {
    const auto refused = std::find_if(outcomes_.begin(), outcomes_.end(),
                                      [&](const Outcome& o) { return o.url == url && o.refused; });
    if (refused == outcomes_.end()) return true;
    outcomes_.erase(refused);
    return false;
}

void DownloadOutcomes::ended(const std::string& url, DownloadEnd end) { keep({url, false, std::move(end)}); }

DownloadEnd DownloadOutcomes::give_up(const std::string& url) {
    if (const Outcome* known = find(url)) return known->end;
    DownloadEnd end{false, kNotStarted};
    keep({url, true, end});
    return end;
}

}  // namespace qm::downloads
