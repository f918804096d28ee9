/*
 * Classifies a message by its reserved headers and renders messages as text for debugging.
 * Classification reads `:message-type` first, and that value decides which further header is
 * required and which is optional. Both lookups go through one linear search over the header list,
 * so header order matters when a name repeats. Nothing here changes the message or caches a
 * result: each call reads the headers again.
 */
#include "clientruntime/eventstream/Message.h"

#include "clientruntime/eventstream/EventStreamError.h"

#include "platform/foundation/Text.h"

namespace clientruntime::eventstream {

// Visits the variant with one overload a kind, so the text names the kind as well as the value: an
// int8 of -7 gives "byte(-7)", as std::to_string promotes it to int. Byte arrays show only their
// size.
std::string describe(const HeaderValue &value) {
    struct Describe {
        std::string operator()(bool v) const { return std::string("bool(") + (v ? "true" : "false") + ")"; }
        std::string operator()(std::int8_t v) const { return "byte(" + std::to_string(v) + ")"; }
        std::string operator()(std::int16_t v) const { return "int16(" + std::to_string(v) + ")"; }
        std::string operator()(std::int32_t v) const { return "int32(" + std::to_string(v) + ")"; }
        std::string operator()(std::int64_t v) const { return "int64(" + std::to_string(v) + ")"; }
        std::string operator()(const Data &v) const { return "byteArray(" + std::to_string(v.size()) + " bytes)"; }
        std::string operator()(const std::string &v) const { return "string(" + v + ")"; }
        std::string operator()(Instant v) const {
            return "timestamp(" + std::to_string(v.time_since_epoch().count()) + ")";
        }
        std::string operator()(const platform::foundation::Uuid &v) const { return "uuid(" + v.uuidString() + ")"; }
    };
    return std::visit(Describe{}, value);
}

// Names are compared exactly, case included. The result is a copy, so it stays valid after the
// headers change; no match gives nullopt.
std::optional<HeaderValue> value(const std::vector<Header> &headers, std::string_view name) {
    for (const Header &header : headers) {
        if (header.name == name) {
            return header.value;
        }
    }
    return std::nullopt;
}

// Throws EventStreamError when a required header is absent or not a string, so "missing" in the
// error text can also mean a header of the wrong kind.
MessageType Message::type() const {
    // The first header of a name counts; a value of another kind than string counts as absent.
    auto text = [this](std::string_view name) -> std::optional<std::string> {
        std::optional<HeaderValue> found = value(headers, name);
        if (!found || !std::holds_alternative<std::string>(*found)) {
            return std::nullopt;
        }
        return std::get<std::string>(*found);
    };
    std::optional<std::string> messageType = text(":message-type");
    if (!messageType) {
        throw EventStreamError::invalidMessage("Invalid `event` message: `:message-type` header is missing");
    }
    if (*messageType == "event") {
        std::optional<std::string> eventType = text(":event-type");
        if (!eventType) {
            throw EventStreamError::invalidMessage("Invalid `event` message: `:event-type` header is missing");
        }
        // The content type is optional: without it the field stays nullopt and the event is still
        // accepted.
        return EventParams{*eventType, text(":content-type")};
    }
    if (*messageType == "exception") {
        std::optional<std::string> exceptionType = text(":exception-type");
        if (!exceptionType) {
            throw EventStreamError::invalidMessage("Invalid `exception` message: `:exception-type` header is missing");
        }
        return ExceptionParams{*exceptionType, text(":content-type")};
    }
    if (*messageType == "error") {
        std::optional<std::string> errorCode = text(":error-code");
        if (!errorCode) {
            throw EventStreamError::invalidMessage("Invalid `error` message: `:error-code` header is missing");
        }
        return ErrorParams{*errorCode, text(":error-message")};
    }
    // An unfamiliar type is no error here: "ping" comes back as UnknownMessageType holding "ping",
    // and the caller decides what to do.
    return UnknownMessageType{*messageType};
}

std::string Message::debugDescription() const {
    std::string text = "EventStream.Message(\n    headers: [\n    ";
    for (std::size_t i = 0; i < headers.size(); ++i) {
        if (i > 0) {
            text += "\n";
        }
        text += headers[i].name + ": " + describe(headers[i].value);
    }
    text += "\n    ],\n    payload: ";
    // The payload is arbitrary bytes, so it is shown as text only when it is valid UTF-8.
    text += platform::foundation::isValidUtf8(
                std::string_view(reinterpret_cast<const char *>(payload.data()), payload.size()))
                ? std::string(payload.begin(), payload.end())
                : "<invalid>";
    return text;
}

} // namespace clientruntime::eventstream
