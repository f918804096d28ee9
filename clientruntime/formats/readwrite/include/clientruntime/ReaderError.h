#pragma once

#include "platform/core/Error.h"

#include <string>

namespace clientruntime {

// A failed read. requiredValueNotPresent is the one error that means "absent": the required forms of the reads
// raise it, and readIfPresent(reader, closure) and optionalFormOf turn exactly it back into an absent result.
class ReaderError : public platform::core::Error {
public:
    enum class Case { invalidType, requiredValueNotPresent };

    [[nodiscard]] static ReaderError invalidType(std::string message) {
        return ReaderError(Case::invalidType, std::move(message));
    }
    [[nodiscard]] static ReaderError requiredValueNotPresent() {
        return ReaderError(Case::requiredValueNotPresent, {});
    }

    [[nodiscard]] Case errorCase() const { return case_; }
    // The message of invalidType; empty for requiredValueNotPresent.
    [[nodiscard]] const std::string &message() const { return message_; }
    [[nodiscard]] std::string description() const override;

private:
    ReaderError(Case errorCase, std::string message) : case_(errorCase), message_(std::move(message)) {}

    Case case_;
    std::string message_;
};

} // namespace clientruntime
