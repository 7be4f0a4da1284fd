#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace qm::bridge {

// What a call settles with: a JSON result or an error value (for every
// failure the host produces, a JSON string).
struct Answer {
    bool ok = true;
    nlohmann::ordered_json value;

    static Answer resolved(nlohmann::ordered_json value) { return {true, std::move(value)}; }
    static Answer rejected(std::string error) { return {false, std::move(error)}; }
};

using Responder = std::function<void(Answer)>;

// One application command from the page, as the command handler sees it. The
// call is answered at most once; later answers are ignored.
class CommandCall {
public:
    CommandCall(std::string name, nlohmann::json args, Responder respond);

    const std::string& name() const { return name_; }
    const nlohmann::json& args() const { return args_; }

    // Reads the text argument under `key`. When it is missing or not a JSON
    // string the call is answered with the argument error and nothing is
    // returned; the command must then not run.
    std::optional<std::string> read_string_arg(std::string_view key);

    void resolve(nlohmann::ordered_json value);
    void reject(std::string error);
    bool answered() const { return answered_; }

private:
    void answer(Answer answer);

    std::string name_;
    nlohmann::json args_;
    Responder respond_;
    bool answered_ = false;
};

// The host's command handler: answers the call itself and reports whether it
// recognised the name.
using CommandHandler = std::function<bool(CommandCall&)>;

// "invalid type: <what>, expected a string" for a JSON value that is not a
// string, worded as the page receives it.
std::string type_mismatch_text(const nlohmann::json& value);

// The full argument error for `key` of `command` with the given reason.
std::string argument_error(std::string_view command, std::string_view key, std::string_view reason);

}  // namespace qm::bridge
