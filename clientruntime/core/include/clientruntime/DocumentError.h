#pragma once

#include "platform/core/Error.h"

#include <string>

namespace clientruntime {

// A document that is not of the kind asked for, or a number that does not fit the kind asked for. The conversion
// of JSON into documents raises invalidJSONData; nothing here raises invalidBase64 or invalidDateFormat.
class DocumentError : public platform::core::Error {
public:
    enum class Case { typeMismatch, numberOverflow, invalidBase64, invalidDateFormat, invalidJSONData };

    [[nodiscard]] static DocumentError typeMismatch(std::string message) {
        return DocumentError(Case::typeMismatch, std::move(message));
    }
    [[nodiscard]] static DocumentError numberOverflow(std::string message) {
        return DocumentError(Case::numberOverflow, std::move(message));
    }
    [[nodiscard]] static DocumentError invalidBase64(std::string message) {
        return DocumentError(Case::invalidBase64, std::move(message));
    }
    [[nodiscard]] static DocumentError invalidDateFormat(std::string message) {
        return DocumentError(Case::invalidDateFormat, std::move(message));
    }
    [[nodiscard]] static DocumentError invalidJSONData() { return DocumentError(Case::invalidJSONData, {}); }

    [[nodiscard]] Case errorCase() const { return case_; }
    // Empty for invalidJSONData.
    [[nodiscard]] const std::string &message() const { return message_; }
    [[nodiscard]] std::string description() const override {
        return case_ == Case::invalidJSONData ? "The data is not valid JSON." : message_;
    }

private:
    DocumentError(Case errorCase, std::string message) : case_(errorCase), message_(std::move(message)) {}

    Case case_;
    std::string message_;
};

} // namespace clientruntime
