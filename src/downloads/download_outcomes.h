#pragma once

#include <cstddef>
#include <deque>
#include <set>
#include <string>

namespace qm::downloads {

// How a download ended, as the page hears it.
struct DownloadEnd {
    bool finished = false;
    std::string cause;  // why it failed; empty when it finished

    bool operator==(const DownloadEnd&) const = default;
};

// What the shell keeps of the page's downloads, by their addresses, once they
// no longer run: how the latest ones ended, and which ones the page gave up
// on before they started. A page that has waited too long for a download to
// start gives up on it; the shell then stops it when it runs, answers with
// its end when it has ended, and otherwise refuses it should it start later.
// So the page and the host agree on every download's end.
class DownloadOutcomes {
public:
    // Ends kept; the oldest is forgotten first. The page waits for the end of
    // each download before it makes the next. A refusal is kept until its
    // download starts, however many others end meanwhile.
    static constexpr std::size_t kKept = 64;

    // The cause of a download given up on before it started.
    static constexpr const char* kNotStarted = "the host had not seen it start, and will not save it";

    // A download of `url` starts: false when the page gave up on it already,
    // and it is to be stopped.
    bool may_start(const std::string& url);

    // The download of `url` ended with `end`.
    void ended(const std::string& url, DownloadEnd end);

    // The page gives up on `url`, which does not run: its end when it has
    // ended, else a failure, and a later start of `url` is refused.
    DownloadEnd give_up(const std::string& url);

private:
    struct Outcome {
        std::string url;
        DownloadEnd end;
    };

    std::deque<Outcome> ends_;
    std::set<std::string> refused_;  // given up on before they started
};

}  // namespace qm::downloads
