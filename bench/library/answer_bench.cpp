// Host side of read_model_text on one large file: reading and checking the
// file against building the answer that the page receives (the text itself),
// and against writing it into a general JSON value.
// Usage: answer_bench FILE [REPETITIONS]
#include "bridge/command_call.h"
#include "library/read_model_text.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [REPETITIONS]\n", argv[0]);
        return 2;
    }
    const int repetitions = argc > 2 ? std::atoi(argv[2]) : 7;
    std::vector<double> reads, answers, general;
    std::size_t reply_bytes = 0;
    for (int i = 0; i < repetitions; ++i) {
        const auto start = Clock::now();
        auto outcome = qm::library::read_model_text(argv[1]);
        reads.push_back(ms_since(start));
        if (!outcome.ok()) {
            std::fprintf(stderr, "%s\n", outcome.error.c_str());
            return 1;
        }
        // The general JSON value first, as the answer takes the text over.
        const auto before = Clock::now();
        nlohmann::ordered_json envelope = {{"ok", true}, {"value", nullptr}, {"error", nullptr}};
        envelope["value"] = *outcome.value;
        const std::string text = envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        general.push_back(ms_since(before));

        const auto built = Clock::now();
        qm::bridge::Answer answer;
        qm::bridge::CommandCall call("read_model_text", nlohmann::json::object(),
                                     [&](qm::bridge::Answer a) { answer = std::move(a); });
        call.resolve_text(std::move(*outcome.value));
        answers.push_back(ms_since(built));
        reply_bytes = answer.payload().size();
        if (text != answer.envelope()) {
            std::fprintf(stderr, "the two replies differ\n");
            return 1;
        }
    }
    std::printf("{\"read_ms\":%.1f,\"answer_ms\":%.1f,\"general_json_ms\":%.1f,\"reply_bytes\":%zu}\n", median(reads),
                median(answers), median(general), reply_bytes);
    return 0;
}
