/*
 * Describes what Message::type() finds in a message's headers, as one variant whose alternative
 * tells the kind and carries that kind's texts.
 */
#pragma once

#include <optional>
#include <string>
#include <variant>

namespace clientruntime::eventstream {

struct EventParams {
    std::string eventType;
    // None when absent, which is no failure, whereas a missing event type makes Message::type()
    // throw.
    std::optional<std::string> contentType;
    friend bool operator==(const EventParams &, const EventParams &) = default;
};

struct ExceptionParams {
    std::string exceptionType;
    std::optional<std::string> contentType;
    friend bool operator==(const ExceptionParams &, const ExceptionParams &) = default;
};

struct ErrorParams {
    std::string errorCode;
    std::optional<std::string> message;
    friend bool operator==(const ErrorParams &, const ErrorParams &) = default;
};

// A ":message-type" that is none of "event", "exception" and "error".
struct UnknownMessageType {
    // Kept so that a caller can report it: a type "ping" arrives here as "ping".
    std::string messageType;
    friend bool operator==(const UnknownMessageType &, const UnknownMessageType &) = default;
};

// The classification of a received message.
using MessageType = std::variant<EventParams, ExceptionParams, ErrorParams, UnknownMessageType>;

} // namespace clientruntime::eventstream
