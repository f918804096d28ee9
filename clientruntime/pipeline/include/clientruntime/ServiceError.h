#pragma once

#include <optional>
#include <string>

namespace clientruntime {

// An error a service answered with: its error type's name and its message, as far as they are known.
class ServiceError {
public:
    virtual ~ServiceError() = default;

    [[nodiscard]] virtual std::optional<std::string> typeName() const = 0;
    [[nodiscard]] virtual std::optional<std::string> message() const = 0;
};

} // namespace clientruntime
