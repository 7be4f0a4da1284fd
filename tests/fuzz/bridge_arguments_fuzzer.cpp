// The command bridge and its argument reader: a call with this run's key is
// answered exactly once, with a text the page can receive; any other call is
// dropped unanswered; an argument is read only as a JSON string.
#include "bridge/invoke_bridge.h"
#include "config/permission_table.h"
#include "fuzz_check.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

namespace {

// The key the bridge is made with; right_key puts exactly this text in the call.
const std::string kKey(64, 'k');
constexpr const char* kKeys[] = {"folder", "path", "text"};

// What the command handler saw. handled is set on any call that reaches it; key and value are set
// only when recognise is true.
struct Reading {
    bool handled = false;
    std::string key;
    std::optional<std::string> value;
};

 // A text as the page receives it in an answer: ill-formed UTF-8 replaced.
std::string as_sent(const std::string& text) {
    // Dumps the text as JSON with invalid UTF-8 replaced by U+FFFD and parses it back. Expected
    // prefixes built from raw command bytes then carry the same replacements as the answer's text.
    return nlohmann::json::parse(nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
        .get<std::string>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const qm::config::PermissionTable permissions = qm::config::build_permission_table();
    FuzzedDataProvider input(data, size);
    // Values 1..7 of 0..7 keep the key, so seven inputs in eight carry it. The rest get a random
    // key, which the check below compares by value, so a random key equal to kKey still counts as
    // right.
    const bool right_key = input.ConsumeIntegralInRange(0, 7) != 0;
    const bool own_page = input.ConsumeIntegralInRange(0, 7) != 0;
    const bool recognise = input.ConsumeBool();
    const std::string arg_key = kKeys[input.ConsumeIntegralInRange(0, 2)];
    qm::bridge::IncomingCall call;
    call.command = input.ConsumeRandomLengthString(48);
    call.invoke_key = right_key ? kKey : input.ConsumeRandomLengthString(80);
    call.page_url = (own_page ? "quillmoor://localhost/" : "") + input.ConsumeRandomLengthString(48);
    call.window_label = input.ConsumeBool() ? "main" : input.ConsumeRandomLengthString(8);
    call.webview_label = call.window_label;
    call.args_json = input.ConsumeRemainingBytesAsString();

    Reading reading;
    // The handler returns recognise. When it reads a value, the args must be an object whose
    // member at that key is a JSON string equal to it, and the call is resolved with that value.
    qm::bridge::InvokeBridge bridge(kKey, permissions, [&](qm::bridge::CommandCall& command) {
        reading.handled = true;
        if (!recognise) return false;
        reading.key = arg_key;
        reading.value = command.read_string_arg(arg_key);
        if (reading.value) {
            FUZZ_CHECK(command.args().is_object() && command.args().at(arg_key) == *reading.value);
            command.resolve(*reading.value);
        }
        return true;
    });
    std::vector<qm::bridge::Answer> answers;
    const bool delivered = bridge.handle(call, [&](qm::bridge::Answer answer) { answers.push_back(std::move(answer)); });

    // Here the handler must not have run either, so the key decides before any command is
    // dispatched.
    if (call.invoke_key != kKey) {
        FUZZ_CHECK(!delivered && answers.empty() && !reading.handled, "a call without the key was answered");
        return 0;
    }
    FUZZ_CHECK(delivered && answers.size() == 1, "%zu answers", answers.size());
    const qm::bridge::Answer& answer = answers[0];
    // What the shell sends the page: the envelope as JSON text.
    FUZZ_CHECK(nlohmann::json::accept(answer.envelope()));
    const nlohmann::ordered_json value = answer.value();

    // An error's text begins either with "Command ", the command as sent and a space, or with
    // "invalid args ".
    if (!answer.ok()) {
        FUZZ_CHECK(value.is_string());
        const std::string error = value.get<std::string>();
        FUZZ_CHECK(error.starts_with(as_sent("Command " + call.command + " ")) || error.starts_with("invalid args "), "[%s]",
                   error.c_str());
    }
    // A recognised read that gave no value must fail naming the key and the command. Its reason is
    // then either the missing-key text or a type error ending in ", expected a string".
    if (reading.handled && recognise && !reading.value) {
        const std::string error = value.get<std::string>();
        const std::string prefix = as_sent("invalid args `" + reading.key + "` for command `" + call.command + "`: ");
        FUZZ_CHECK(error.starts_with(prefix), "[%s]", error.c_str());
        const std::string reason = error.substr(prefix.size());
        FUZZ_CHECK(reason == as_sent("command " + call.command + " missing required key " + reading.key) ||
                       (reason.starts_with("invalid type: ") && reason.ends_with(", expected a string")),
                   "[%s]", reason.c_str());
    }
    // A value that was read comes back unchanged as the answer's ok result.
    if (reading.value) FUZZ_CHECK(answer.ok() && value == *reading.value);
    return 0;
}
