#pragma once

#include "platform/core/Error.h"

#include <string>

namespace clientruntime {

// A retry strategy's refusal of a further retry.
class RetryError : public platform::core::Error {
public:
    enum class Case { maxAttemptsReached };

    [[nodiscard]] static RetryError maxAttemptsReached() { return RetryError(Case::maxAttemptsReached); }

    [[nodiscard]] Case errorCase() const { return case_; }
    [[nodiscard]] std::string description() const override { return "The maximum number of retries was reached"; }

    bool operator==(const RetryError &other) const { return case_ == other.case_; }

private:
    explicit RetryError(Case errorCase) : case_(errorCase) {}

    Case case_;
};

} // namespace clientruntime
