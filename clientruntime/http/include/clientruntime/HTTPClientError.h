/*
 * Pairs a failure case with a message; the private constructor leaves the two named factories as
 * the way to make one, so the case matches the factory called.
 */
#pragma once

#include "platform/core/Error.h"

#include <string>

namespace clientruntime {

// A request's path or query could not be made from the operation's input.
class HTTPClientError : public platform::core::Error {
public:
    enum class Case { pathCreationFailed, queryItemCreationFailed };

    [[nodiscard]] static HTTPClientError pathCreationFailed(std::string message) {
        return HTTPClientError(Case::pathCreationFailed, std::move(message));
    }
    [[nodiscard]] static HTTPClientError queryItemCreationFailed(std::string message) {
        return HTTPClientError(Case::queryItemCreationFailed, std::move(message));
    }

    [[nodiscard]] Case errorCase() const { return case_; }
    [[nodiscard]] const std::string &message() const { return message_; }
    // The case is not part of the text: both factories given "x" describe themselves as "x", so
    // only errorCase() tells them apart.
    [[nodiscard]] std::string description() const override { return message_; }

private:
    HTTPClientError(Case errorCase, std::string message) : case_(errorCase), message_(std::move(message)) {}

    Case case_;
    std::string message_;
};

} // namespace clientruntime
