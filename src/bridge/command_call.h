#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace qm::bridge {

// What a call settles with. Most answers are written once as the text that
// the page's script parses: the envelope {"ok":true,"value":V,"error":null}
// of a result V, or {"ok":false,"value":null,"error":E} of an error value E
// (for every failure the host produces, a JSON string); compact JSON,
// characters beyond ASCII as UTF-8; a list of file records may stand in
// {"ok":true,"files":F,"error":null}, F its compact form. A result that is
// one text is kept as that text, so that the page receives it without
// escaping and parsing.
class Answer {
public:
    enum class Form { Envelope, Text };

    Answer() = default;

    static Answer resolved(const nlohmann::ordered_json& value);
    static Answer rejected(std::string_view error);
    // A result that is one text (valid UTF-8), kept as it is.
    static Answer resolved_text(std::string text);
    // A list of file records that `write` appends through a FileListWriter
    // (file_list.h): the envelope holds it compactly under "files" in place
    // of "value", and value() and the page script expand it to the array.
    template <class Write>
    static Answer resolved_file_list(std::size_t size_hint, Write&& write) {
        Answer answer(Head::Files, size_hint);
        write(answer.payload_);
        answer.close();
        return answer;
    }

    bool ok() const { return ok_; }
    Form form() const { return form_; }
    // What the page receives: the envelope's text, or the resolved text itself.
    const std::string& payload() const { return payload_; }
    // Gives the payload up; the answer keeps an empty one.
    std::string release_payload() { return std::move(payload_); }
    // The envelope's text of either form (a text's written on demand).
    std::string envelope() const;
    // The result, or the error value, parsed back (for checks and tests).
    nlohmann::ordered_json value() const;

private:
    enum class Head { Value, Files, Error };
    Answer(Head head, std::size_t size_hint);
    void close();

    bool ok_ = false;
    Form form_ = Form::Envelope;
    std::string payload_;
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

    void resolve(const nlohmann::ordered_json& value);
    // A result that is one text (valid UTF-8), handed over without a copy.
    void resolve_text(std::string text);
    void reject(std::string_view error);
    void answer(Answer answer);
    bool answered() const { return answered_; }

private:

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
