#pragma once

#include "platform/core/Error.h"

#include <string>

namespace clientruntime::eventstream {

// The failures of event-stream processing: bytes that do not decode into messages, and a decoded message that
// lacks a header its type requires.
class EventStreamError : public platform::core::Error {
public:
    enum class Case { decoding, invalidMessage };

    [[nodiscard]] static EventStreamError decoding(std::string message) {
        return EventStreamError(Case::decoding, std::move(message));
    }
    [[nodiscard]] static EventStreamError invalidMessage(std::string message) {
        return EventStreamError(Case::invalidMessage, std::move(message));
    }

    [[nodiscard]] Case errorCase() const { return case_; }
    [[nodiscard]] const std::string &message() const { return message_; }
    [[nodiscard]] std::string description() const override { return message_; }

private:
    EventStreamError(Case errorCase, std::string message) : case_(errorCase), message_(std::move(message)) {}

    Case case_;
    std::string message_;
};

} // namespace clientruntime::eventstream
