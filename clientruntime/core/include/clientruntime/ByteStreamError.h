#pragma once

#include "platform/core/Error.h"

#include <string>

namespace clientruntime {

// A body that cannot be sent as asked: the HTTP engine raises the first two, with messages of its own, when a
// stream body cannot go in chunks.
class ByteStreamError : public platform::core::Error {
public:
    // streamNotSeeakble is spelt as the system spells it.
    enum class Case {
        invalidStreamTypeForChunkedBody,
        streamDoesNotConformToChunkedStream,
        streamNotSeeakble,
        streamClosedOrEmpty
    };

    [[nodiscard]] static ByteStreamError invalidStreamTypeForChunkedBody(std::string message) {
        return ByteStreamError(Case::invalidStreamTypeForChunkedBody, std::move(message));
    }
    [[nodiscard]] static ByteStreamError streamDoesNotConformToChunkedStream(std::string message) {
        return ByteStreamError(Case::streamDoesNotConformToChunkedStream, std::move(message));
    }
    [[nodiscard]] static ByteStreamError streamNotSeeakble() { return ByteStreamError(Case::streamNotSeeakble, {}); }
    [[nodiscard]] static ByteStreamError streamClosedOrEmpty() {
        return ByteStreamError(Case::streamClosedOrEmpty, {});
    }

    [[nodiscard]] Case errorCase() const { return case_; }
    // The message of the first two cases; empty for the others.
    [[nodiscard]] const std::string &message() const { return message_; }
    [[nodiscard]] std::string description() const override;

private:
    ByteStreamError(Case errorCase, std::string message) : case_(errorCase), message_(std::move(message)) {}

    Case case_;
    std::string message_;
};

} // namespace clientruntime
