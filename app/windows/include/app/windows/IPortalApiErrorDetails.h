#pragma once

#include <optional>
#include <string>

namespace app {

// What a failed portal call carries for the error page; the portal's error type implements it.
class IPortalApiErrorDetails {
public:
    virtual ~IPortalApiErrorDetails() = default;
    [[nodiscard]] virtual std::optional<int> httpStatusCode() const = 0;
    [[nodiscard]] virtual std::optional<std::string> method() const = 0;
    [[nodiscard]] virtual std::optional<std::string> errorMessage() const = 0;
};

} // namespace app
