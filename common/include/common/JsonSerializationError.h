#pragma once

#include "platform/foundation/Error.h"

#include <string>

namespace common {

// A failed JSON encoding or decoding of a record.
class JsonSerializationError : public platform::foundation::Error {
public:
    enum class Case { encodeFailed, decodeFailed };

    // |detail|: for encodeFailed the description of the value, for decodeFailed the coder's description.
    [[nodiscard]] static JsonSerializationError encodeFailed(std::string detail) {
        return JsonSerializationError(Case::encodeFailed, std::move(detail));
    }
    [[nodiscard]] static JsonSerializationError decodeFailed(std::string detail) {
        return JsonSerializationError(Case::decodeFailed, std::move(detail));
    }

    [[nodiscard]] Case errorCase() const { return case_; }
    [[nodiscard]] const std::string &detail() const { return detail_; }
    [[nodiscard]] std::string description() const override {
        return case_ == Case::encodeFailed ? "Encoding " + detail_ + " as JSON data failed"
                                           : "Decoding from JSON data failed: " + detail_;
    }
    [[nodiscard]] std::string errorDescription() const { return description(); }

private:
    JsonSerializationError(Case c, std::string detail) : case_(c), detail_(std::move(detail)) {}
    Case case_;
    std::string detail_;
};

} // namespace common
