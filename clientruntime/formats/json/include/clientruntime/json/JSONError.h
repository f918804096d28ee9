#pragma once

#include "platform/core/Error.h"

#include <string>

namespace clientruntime::json {

// The JSON parser delivered a value of none of the six kinds (a binary value).
class JSONError : public platform::core::Error {
public:
    enum class Case { unknownJSONContent };

    [[nodiscard]] static JSONError unknownJSONContent() { return JSONError(); }

    [[nodiscard]] Case errorCase() const { return Case::unknownJSONContent; }
    [[nodiscard]] std::string description() const override { return "The JSON holds a value of an unknown kind."; }

private:
    JSONError() = default;
};

} // namespace clientruntime::json
