#pragma once

#include "platform/core/Error.h"

#include <string>

namespace platform::datachannel {

// A data-channel message that could not be written, read, or made sense of.
class MessageCodingError : public platform::core::Error {
public:
    enum class Reason {
        // Not a message of the type asked for: garbage, cut short, a field of the wrong type, a required field
        // missing, or more than white space after the message.
        malformed,
        // More than kMaxMessageBytes, or a list or map of more than kMaxContainerElements.
        tooLarge,
        // A server message without its kind.
        missingKind,
        // A server message of a kind this build does not know.
        unknownKind,
        // A server message without the payload of its kind.
        missingPayload,
        // A message that could not be written.
        encodeFailed,
    };

    MessageCodingError(Reason reason, std::string detail, std::string payloadTypeName = {});

    [[nodiscard]] Reason reason() const { return reason_; }
    // For missingPayload, the type name of the payload that is absent ("LogonResultMessage"); else empty.
    [[nodiscard]] const std::string &payloadTypeName() const { return payloadTypeName_; }
    [[nodiscard]] std::string description() const override;

private:
    Reason reason_;
    std::string detail_;
    std::string payloadTypeName_;
};

} // namespace platform::datachannel
