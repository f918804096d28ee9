#pragma once

#include "platform/core/Error.h"

#include <string>

namespace clientruntime {

// A header value that does not hold the list, timestamp, booleans, numbers or texts asked for; each case carries
// the whole header text.
class HeaderDeserializationError : public platform::core::Error {
public:
    enum class Case {
        invalidTimestampHeaderList,
        invalidTimestampHeader,
        invalidBooleanHeaderList,
        invalidNumbersHeaderList,
        invalidStringHeaderList
    };

    HeaderDeserializationError(Case errorCase, std::string headerValue)
        : case_(errorCase), headerValue_(std::move(headerValue)) {}

    [[nodiscard]] Case errorCase() const { return case_; }
    [[nodiscard]] const std::string &headerValue() const { return headerValue_; }
    // The case's text followed by the header ("Invalid HTTP Header List with Strings: a\"b"). The numbers case says
    // "Booleans", as the system words it.
    [[nodiscard]] std::string description() const override;
    [[nodiscard]] std::string errorDescription() const { return description(); }

private:
    Case case_;
    std::string headerValue_;
};

} // namespace clientruntime
