#pragma once

#include "platform/core/Error.h"

#include <string>

namespace clientruntime {

// An error response lacked data that the reader of its base error needs (no error code in its headers or body).
class BaseErrorDecodeError : public platform::core::Error {
public:
    enum class Case { missingRequiredData };

    [[nodiscard]] static BaseErrorDecodeError missingRequiredData() {
        return BaseErrorDecodeError(Case::missingRequiredData);
    }

    [[nodiscard]] Case errorCase() const { return case_; }
    [[nodiscard]] std::string description() const override { return "The error response lacks required data"; }

    bool operator==(const BaseErrorDecodeError &other) const { return case_ == other.case_; }

private:
    explicit BaseErrorDecodeError(Case errorCase) : case_(errorCase) {}

    Case case_;
};

} // namespace clientruntime
