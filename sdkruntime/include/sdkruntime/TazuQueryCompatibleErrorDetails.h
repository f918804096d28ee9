#pragma once

#include <memory>
#include <optional>
#include <string>

namespace sdkruntime {

// The code and type of a query-compatible error, both non-empty, as the service's "code;type" header gives them.
class TazuQueryCompatibleErrorDetails {
public:
    // Splits |value| once at ";". Throws ParseError: missingQueryErrorData for no value, malformedErrorString without
    // a ";", emptyCode or emptyType for an empty half.
    [[nodiscard]] static std::shared_ptr<const TazuQueryCompatibleErrorDetails>
    parse(const std::optional<std::string> &value);

    TazuQueryCompatibleErrorDetails(std::string code, std::string type)
        : code_(std::move(code)), type_(std::move(type)) {}

    [[nodiscard]] const std::string &code() const { return code_; }
    [[nodiscard]] const std::string &type() const { return type_; }

private:
    std::string code_;
    std::string type_;
};

} // namespace sdkruntime
