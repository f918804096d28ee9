#pragma once

#include "platform/foundation/Error.h"

#include <optional>
#include <string>

namespace app {

// The container could not give a service.
class DependencyInjectionError : public platform::foundation::Error {
public:
    enum class Case { resolve };

    // |typeName|: the unqualified name of the type that could not be resolved.
    [[nodiscard]] static DependencyInjectionError resolve(std::string typeName) {
        return DependencyInjectionError(std::move(typeName));
    }

    [[nodiscard]] Case errorCase() const { return Case::resolve; }
    [[nodiscard]] const std::string &typeName() const { return typeName_; }
    [[nodiscard]] std::optional<std::string> errorDescription() const { return "Cannot resolve " + typeName_; }
    [[nodiscard]] std::string description() const override { return *errorDescription(); }

private:
    explicit DependencyInjectionError(std::string typeName) : typeName_(std::move(typeName)) {}
    std::string typeName_;
};

} // namespace app
