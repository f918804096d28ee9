#pragma once

#include "platform/core/Error.h"

#include <string>

namespace sdkruntime {

// A query error response lacked required data. Nothing in the runtime raises it; generated code may.
class TazuQueryDecodeError : public platform::core::Error {
public:
    enum class Case { missingRequiredData };

    [[nodiscard]] static TazuQueryDecodeError missingRequiredData() {
        return TazuQueryDecodeError(Case::missingRequiredData);
    }

    [[nodiscard]] Case errorCase() const { return case_; }
    [[nodiscard]] std::string description() const override { return "The query error response lacks required data"; }

    bool operator==(const TazuQueryDecodeError &other) const { return case_ == other.case_; }

private:
    explicit TazuQueryDecodeError(Case errorCase) : case_(errorCase) {}

    Case case_;
};

} // namespace sdkruntime
