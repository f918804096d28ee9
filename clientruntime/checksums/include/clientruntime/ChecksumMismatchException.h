#pragma once

#include "platform/core/Error.h"

#include <string>

namespace clientruntime {

// A computed digest differs from the expected one (message, carrying the text).
class ChecksumMismatchException : public platform::core::Error {
public:
    [[nodiscard]] static ChecksumMismatchException message(std::string text) {
        return ChecksumMismatchException(std::move(text));
    }

    [[nodiscard]] const std::string &text() const { return text_; }
    [[nodiscard]] std::string description() const override { return text_; }

private:
    explicit ChecksumMismatchException(std::string text) : text_(std::move(text)) {}

    std::string text_;
};

} // namespace clientruntime
