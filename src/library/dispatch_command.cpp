#include "library/dispatch_command.h"

#include "library/model_entry.h"
#include "library/read_model_text.h"
#include "library/scan_models.h"

#include <new>
#include <string_view>

namespace qm::library {
namespace {

// Compared as whole byte sequences: case counts, nothing is trimmed.
constexpr std::string_view kChooseModelsFolder = "choose_models_folder";
constexpr std::string_view kScanModels = "scan_models";
constexpr std::string_view kReadModelText = "read_model_text";

void run_choose_models_folder(bridge::CommandCall& call, FolderPicker& picker) {
    if (auto folder = choose_models_folder(picker)) call.resolve_text(std::move(*folder));
    else call.resolve(nullptr);
}

void run_scan_models(bridge::CommandCall& call) {
    const auto folder = call.read_string_arg("folder");
    if (!folder) return;
    auto outcome = scan_models(*folder);
    if (!outcome.ok()) return call.reject(outcome.error);
    const auto& entries = *outcome.value;
    call.answer(bridge::Answer::resolved_file_list(model_list_size(entries),
                                                   [&](std::string& out) { serialize_model_list(entries, out); }));
}

void run_read_model_text(bridge::CommandCall& call) {
    const auto path = call.read_string_arg("path");
    if (!path) return;
    auto outcome = read_model_text(*path);
    if (outcome.ok()) call.resolve_text(std::move(*outcome.value));
    else call.reject(outcome.error);
}

}  // namespace

bool dispatch_command(bridge::CommandCall& call, FolderPicker& picker) {
    const std::string& name = call.name();
    if (name != kChooseModelsFolder && name != kScanModels && name != kReadModelText) return false;
    try {
        if (name == kChooseModelsFolder) run_choose_models_folder(call, picker);
        else if (name == kScanModels) run_scan_models(call);
        else run_read_model_text(call);
    } catch (const std::bad_alloc&) {
        call.reject("out of memory");
    }
    return true;
}

bool dispatch_command(bridge::CommandCall&& call, FolderPicker& picker) {
    bridge::CommandCall owned = std::move(call);
    return dispatch_command(owned, picker);
}

bridge::CommandHandler make_command_handler(FolderPicker& picker) {
    return [&picker](bridge::CommandCall& call) { return dispatch_command(call, picker); };
}

}  // namespace qm::library
