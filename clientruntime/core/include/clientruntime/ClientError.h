/*
 * Carries a failure as a case to branch on and a text to show. Code outside the class makes a new
 * error through the factory named after its case, as the constructor is private; the factory moves
 * the text into the error, and there is no setter to change either part later.
 */
#pragma once

#include "platform/core/Error.h"

#include <string>

namespace clientruntime {

// The general failure of the client runtime; whoever raises it chooses the message.
class ClientError : public platform::core::Error {
public:
    enum class Case { serializationFailed, dataNotFound, unknownError, authError, invalidValue };

    [[nodiscard]] static ClientError serializationFailed(std::string message) {
        return ClientError(Case::serializationFailed, std::move(message));
    }
    [[nodiscard]] static ClientError dataNotFound(std::string message) {
        return ClientError(Case::dataNotFound, std::move(message));
    }
    [[nodiscard]] static ClientError unknownError(std::string message) {
        return ClientError(Case::unknownError, std::move(message));
    }
    [[nodiscard]] static ClientError authError(std::string message) {
        return ClientError(Case::authError, std::move(message));
    }
    [[nodiscard]] static ClientError invalidValue(std::string message) {
        return ClientError(Case::invalidValue, std::move(message));
    }

    [[nodiscard]] Case errorCase() const { return case_; }
    [[nodiscard]] const std::string &message() const { return message_; }
    // The message as it was given, without the case: an empty message gives an empty description,
    // and a handler that must tell authError from dataNotFound has to ask errorCase().
    [[nodiscard]] std::string description() const override { return message_; }

private:
    ClientError(Case errorCase, std::string message) : case_(errorCase), message_(std::move(message)) {}

    Case case_;
    std::string message_;
};

} // namespace clientruntime
