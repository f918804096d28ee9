/*
 * An exception that carries one case and one text. New ones come from the static factory because
 * the constructor is private, and the description is the same text as the message.
 */
#pragma once

#include "platform/core/Error.h"

#include <string>

namespace clientruntime {

// A value that a writer cannot put into its format.
class WriterError : public platform::core::Error {
public:
    enum class Case { invalidType };

    // The text is taken by value and moved along, so a temporary is not copied.
    [[nodiscard]] static WriterError invalidType(std::string message) {
        return WriterError(Case::invalidType, std::move(message));
    }

    [[nodiscard]] Case errorCase() const { return case_; }
    [[nodiscard]] const std::string &message() const { return message_; }
    [[nodiscard]] std::string description() const override { return message_; }

private:
    WriterError(Case errorCase, std::string message) : case_(errorCase), message_(std::move(message)) {}

    Case case_;
    std::string message_;
};

} // namespace clientruntime
