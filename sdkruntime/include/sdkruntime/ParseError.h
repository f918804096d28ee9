#pragma once

#include "platform/core/Error.h"

#include <string>

namespace sdkruntime {

// Why a query-compatible error header ("code;type") could not be read.
class ParseError : public platform::core::Error {
public:
    enum class Case { malformedErrorString, emptyCode, emptyType, missingQueryErrorData };

    explicit ParseError(Case errorCase) : case_(errorCase) {}

    [[nodiscard]] Case errorCase() const { return case_; }
    // "value is malformed", "code is empty", "type is empty", "x-kexon-query-error header not found".
    [[nodiscard]] std::string debugDescription() const;
    [[nodiscard]] std::string description() const override { return debugDescription(); }

    bool operator==(const ParseError &other) const { return case_ == other.case_; }

private:
    Case case_;
};

} // namespace sdkruntime
