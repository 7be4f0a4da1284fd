/*
 * Routes a bridge call, by exact name, to one of three runners that read its argument, call the
 * library and answer it. Whatever a runner throws becomes the call's answer through answer_failure
 * and the table's failure text. The by-value overload and the handler from make_command_handler
 * both end in the same loop.
 */
#include "library/dispatch_command.h"

#include "library/exception_cause.h"
#include "library/model_entry.h"
#include "library/read_model_text.h"
#include "library/scan_models.h"

#include <array>
#include <iostream>
#include <string>
#include <string_view>

namespace qm::library {
namespace {

// What the commands use of the system.
struct Services {
    FolderPicker& picker;
    const ThreadStarter& start_thread;
};

void run_choose_models_folder(bridge::CommandCall& call, const Services& services) {
    if (auto folder = choose_models_folder(services.picker)) call.resolve_text(std::move(*folder));
    else call.resolve(nullptr);
}

void run_scan_models(bridge::CommandCall& call, const Services& services) {
    const auto folder = call.read_string_arg("folder");
    // With no folder argument the runner neither scans nor answers the call itself.
    if (!folder) return;
    auto outcome = scan_models(*folder, services.start_thread);
    if (!outcome.ok()) return call.reject(outcome.error);
    const auto& entries = *outcome.value;
    // The callback borrows entries by reference, so it must be used before this function returns
    // and outcome is destroyed.
    call.answer(bridge::Answer::resolved_file_list(model_list_size(entries),
                                                   [&](std::string& out) { serialize_model_list(entries, out); }));
}

void run_read_model_text(bridge::CommandCall& call, const Services&) {
    const auto path = call.read_string_arg("path");
    if (!path) return;
    auto outcome = read_model_text(*path);
    if (outcome.ok()) call.resolve_text(std::move(*outcome.value));
    else call.reject(outcome.error);
}

struct Command {
    std::string_view name;  // compared as a whole byte sequence: case counts, nothing is trimmed
    void (*run)(bridge::CommandCall&, const Services&);
    // What a failure's cause follows in the rejection; none: the command
    // answers null, since it never answers an error.
    std::string_view failure_text;
};

constexpr std::array<Command, 3> kCommands{{
    {"choose_models_folder", &run_choose_models_folder, {}},
    {"scan_models", &run_scan_models, kFolderFailure},
    {"read_model_text", &run_read_model_text, kModelFailure},
}};

// Answers `call` with the failure of its command, unless it was answered.
void answer_failure(bridge::CommandCall& call, const Command& command, const std::string& cause) {
    // A command that has failure text and has not answered yet is rejected with that text followed
    // by the cause; a scan_models cause "Permission denied" becomes "Could not read folder:
    // Permission denied".
    if (!call.answered() && !command.failure_text.empty())
        return call.reject(std::string(command.failure_text).append(cause));
    // Otherwise the cause cannot reach the page, because the call was answered already or the
    // command has no failure text, so it goes to standard error; a call still unanswered gets
    // null.
    std::cerr << "Quillmoor3D: the command " << command.name << " failed: " << cause << std::endl;
    if (!call.answered()) call.resolve(nullptr);
}

}  // namespace

bool dispatch_command(bridge::CommandCall& call, FolderPicker& picker, const ThreadStarter& start_thread) {
    for (const Command& command : kCommands) {
        // The first entry whose name matches handles the call, and true is returned even when its
        // runner threw.
        if (call.name() != command.name) continue;
        try {
            command.run(call, {picker, start_thread});
        } catch (...) {
            answer_failure(call, command, current_exception_cause());
        }
        return true;
    }
    return false;
}

bool dispatch_command(bridge::CommandCall&& call, FolderPicker& picker, const ThreadStarter& start_thread) {
    // Moving the call into a local keeps it alive until the dispatch has returned.
    bridge::CommandCall owned = std::move(call);
    return dispatch_command(owned, picker, start_thread);
}

bridge::CommandHandler make_command_handler(FolderPicker& picker, ThreadStarter start_thread) {
    // picker is captured by reference and start_thread by value, so picker must outlive every use
    // of the handler.
    return [&picker, start_thread = std::move(start_thread)](bridge::CommandCall& call) {
        return dispatch_command(call, picker, start_thread);
    };
}

}  // namespace qm::library
