/*
 * Builds the answers to page commands and the argument-error texts. An Answer writes its envelope
 * text directly: the constructor puts in the head for a value, a file list or an error. The
 * payload is appended as compact JSON, and close() adds the tail that matches ok_. CommandCall
 * holds the name, arguments and responder. resolve, resolve_text and reject each build an Answer
 * and pass it through answer(), which delivers only the first.
 */
#include "bridge/command_call.h"

#include "bridge/file_list.h"
#include "bridge/json_text.h"

#include <charconv>
#include <cmath>

namespace qm::bridge {
namespace {

// Floats are printed for type-error texts: NaN and infinities get fixed words, and to_chars's "2"
// for 2.0 becomes "2.0".
std::string format_float(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, end);
    // A float that prints like an integer keeps a fractional part: "2.0".
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

}  // namespace

CommandCall::CommandCall(std::string name, nlohmann::json args, Responder respond)
    : name_(std::move(name)), args_(std::move(args)), respond_(std::move(respond)) {
    // Null arguments become an empty object, so a lookup then reports the missing key.
    if (args_.is_null()) args_ = nlohmann::json::object();
}

std::optional<std::string> CommandCall::read_string_arg(std::string_view key) {
    const std::string k(key);
    if (!args_.is_object() || !args_.contains(k)) {
        // For command "open" without "path": "invalid args `path` for command `open`: command open
        // missing required key path".
        reject(argument_error(name_, key, "command " + name_ + " missing required key " + k));
        return std::nullopt;
    }
    const auto& value = args_.at(k);
    if (!value.is_string()) {
        // A value of 5 gives "... invalid type: integer `5`, expected a string".
        reject(argument_error(name_, key, type_mismatch_text(value)));
        return std::nullopt;
    }
    return value.get<std::string>();
}

namespace {

constexpr std::string_view kResolvedHead = R"({"ok":true,"value":)";
constexpr std::string_view kFilesHead = R"({"ok":true,"files":)";
constexpr std::string_view kResolvedTail = R"(,"error":null})";
constexpr std::string_view kRejectedHead = R"({"ok":false,"value":null,"error":)";
constexpr std::string_view kRejectedTail = "}";

// Compact, UTF-8 kept, ill-formed UTF-8 replaced by U+FFFD.
void append_dump(std::string& out, const nlohmann::ordered_json& value) {
    // Indent -1 makes the text compact; ensure_ascii false keeps UTF-8, and replace puts U+FFFD in
    // place of bad bytes instead of throwing.
    out += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

Answer::Answer(Head head, std::size_t size_hint) : ok_(head != Head::Error) {
    // Room is reserved for the rejected head, the longest of the three, so that any head fits.
    payload_.reserve(kRejectedHead.size() + size_hint + kResolvedTail.size());
    payload_ = head == Head::Value ? kResolvedHead : head == Head::Files ? kFilesHead : kRejectedHead;
}

void Answer::close() { payload_ += ok_ ? kResolvedTail : kRejectedTail; }

Answer Answer::resolved(const nlohmann::ordered_json& value) {
    Answer answer(Head::Value, 0);
    append_dump(answer.payload_, value);
    answer.close();
    return answer;
}

Answer Answer::rejected(std::string_view error) {
    // Two more bytes for the quotes around the error string.
    Answer answer(Head::Error, error.size() + 2);
    append_dump(answer.payload_, nlohmann::ordered_json(std::string(error)));
    answer.close();
    return answer;
}

// The text form has no head or tail; envelope() adds them when asked.
Answer Answer::resolved_text(std::string text) {
    Answer answer;
    answer.ok_ = true;
    answer.form_ = Form::Text;
    answer.payload_ = std::move(text);
    return answer;
}

std::string Answer::envelope() const {
    if (form_ == Form::Envelope) return payload_;
    // Room for a few escapes, so that the text is reserved once.
    std::string out;
    // Adds payload/16 bytes for escapes; a 160-byte text reserves 19+160+10+14+2.
    out.reserve(kResolvedHead.size() + payload_.size() + payload_.size() / 16 + kResolvedTail.size() + 2);
    out = kResolvedHead;
    append_json_string(out, payload_);
    out += kResolvedTail;
    return out;
}

nlohmann::ordered_json Answer::value() const {
    // A text result comes back as a JSON string.
    if (form_ == Form::Text) return payload_;
    // A released or default-constructed answer gives null.
    if (payload_.empty()) return nullptr;
    const auto envelope = nlohmann::ordered_json::parse(payload_);
    // A file-list envelope is expanded back into the array of records.
    if (envelope.contains("files")) return expand_file_list(envelope["files"]);
    return envelope[ok_ ? "value" : "error"];
}

void CommandCall::resolve(const nlohmann::ordered_json& value) { answer(Answer::resolved(value)); }

void CommandCall::resolve_text(std::string text) { answer(Answer::resolved_text(std::move(text))); }

void CommandCall::reject(std::string_view error) { answer(Answer::rejected(error)); }

void CommandCall::answer(Answer answer) {
    // Later answers are dropped. answered_ is set even without a responder, so such a call still
    // counts as answered.
    if (answered_) return;
    answered_ = true;
    if (respond_) respond_(std::move(answer));
}

std::string type_mismatch_text(const nlohmann::json& value) {
    std::string what;
    switch (value.type()) {
        case nlohmann::json::value_t::null: what = "null"; break;
        case nlohmann::json::value_t::boolean:
            what = std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
            break;
        case nlohmann::json::value_t::number_integer:
            what = "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
            break;
        case nlohmann::json::value_t::number_unsigned:
            what = "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
            break;
        case nlohmann::json::value_t::number_float:
            what = "floating point `" + format_float(value.get<double>()) + "`";
            break;
        case nlohmann::json::value_t::array: what = "sequence"; break;
        case nlohmann::json::value_t::object: what = "map"; break;
        case nlohmann::json::value_t::string:
            // dump quotes the text, giving for example: string "x".
            what = "string " + value.dump();
            break;
        // Covers the remaining kinds, such as binary values.
        default: what = "value"; break;
    }
    return "invalid type: " + what + ", expected a string";
}

std::string argument_error(std::string_view command, std::string_view key, std::string_view reason) {
    std::string text = "invalid args `";
    text.append(key).append("` for command `").append(command).append("`: ").append(reason);
    return text;
}

}  // namespace qm::bridge
