#pragma once

#include "platform/core/Error.h"

#include <string>

namespace clientruntime {

// A stream refused an operation: an offset out of its range, or an operation it does not support.
class StreamError : public platform::core::Error {
public:
    enum class Case { invalidOffset, notSupported };

    [[nodiscard]] static StreamError invalidOffset(std::string message) {
        return StreamError(Case::invalidOffset, std::move(message));
    }
    [[nodiscard]] static StreamError notSupported(std::string message) {
        return StreamError(Case::notSupported, std::move(message));
    }

    [[nodiscard]] Case errorCase() const { return case_; }
    [[nodiscard]] const std::string &message() const { return message_; }
    [[nodiscard]] std::string description() const override { return message_; }

private:
    StreamError(Case errorCase, std::string message) : case_(errorCase), message_(std::move(message)) {}

    Case case_;
    std::string message_;
};

} // namespace clientruntime
