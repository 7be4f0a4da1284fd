#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace qm::shell {

// Sends every download of a web context to the user's download folder without
// a prompt, under a fresh name when one of that name exists and a shortened
// one when the name is too long for the file system. The bytes go to an
// unfinished name first, which takes the final name once the download is
// whole; a failed download leaves nothing behind, and a whole one whose last
// rename fails stays under its unfinished name. The page that started a
// download is told when it starts and how it ends (finished, or failed with
// its cause) through the page API's download hook, called with the run's key.
//
// A page that gives up waiting for a download to start (the page API's end
// request, with the run's key) is answered with the download's end: one that
// runs is stopped, one that has ended gives its end, and one not seen yet is
// refused should it start later. So no download lands that the page reported
// failed.
//
// Downloads outlive the window: the program ends once they have ended.
class PageDownloads {
public:
    // The first `held_starts` downloads do not start until the page has given
    // up on one: a start later than the page waits for, for the tests of the
    // automation build.
    explicit PageDownloads(std::string invoke_key, unsigned held_starts = 0);
    ~PageDownloads();
    PageDownloads(const PageDownloads&) = delete;
    PageDownloads& operator=(const PageDownloads&) = delete;

    // Follows the downloads of `context`.
    void attach(WebKitWebContext* context);
    // Takes the end requests of the pages of `content`.
    void attach(WebKitUserContentManager* content);

    // Calls `done` once every download has ended, at once when none runs.
    // The page has gone: held-back downloads are stopped, and those still
    // running after `limit` are stopped as failed, their unfinished files
    // removed.
    void after_the_last(std::function<void()> done, std::chrono::milliseconds limit);

    struct State;

private:
    std::shared_ptr<State> state_;  // shared with the signal handlers and the downloads
};

}  // namespace qm::shell
