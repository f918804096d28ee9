#pragma once

#include "platform/core/Error.h"

#include <optional>
#include <string>
#include <utility>

namespace clientruntime::waiters {

// A waiter configuration, or the delays of one wait, that no wait can work with.
class WaiterConfigurationError : public platform::core::Error {
public:
    WaiterConfigurationError() = default;
    explicit WaiterConfigurationError(std::optional<std::string> localizedDescription)
        : localizedDescription(std::move(localizedDescription)) {}

    [[nodiscard]] std::string description() const override {
        return localizedDescription.value_or("Invalid waiter configuration");
    }

    std::optional<std::string> localizedDescription;
};

} // namespace clientruntime::waiters
